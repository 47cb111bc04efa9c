// The system's font configuration, loaded beside the start.
#pragma once

namespace qxms {

// Starts loading the font configuration (fontconfig's XML files and font caches) on a thread of
// its own. It is most of what the window's first text costs (about 20 ms of one core), and the
// first text comes only after the application and the window's widgets are made: loaded beside
// them, it is ready or nearly so when that text is measured. Call once, first thing at start-up.
// Where the toolkit draws no text through fontconfig, nothing is done.
void BeginFontConfigLoad();

// Waits until the load begun above is done; at once if none was begun or it was waited for.
// Called before the first text, so that the toolkit does not load the configuration a second
// time beside the first load; and before the process ends.
void WaitFontConfigLoad();

}  // namespace qxms
