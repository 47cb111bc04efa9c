// The system's font configuration and the toolkit's font list, loaded beside the start.
#pragma once

namespace qxms {

// Starts loading the font configuration (fontconfig's XML files and font caches) on a thread of
// its own. With the toolkit's list of font families made from it, it is most of what the
// window's first text costs (about 25 ms of one core), and the first text comes only after the
// application and the window's widgets are made: loaded beside them, it is ready or nearly so
// when that text is measured. Call once, first thing at start-up. Where the toolkit draws no
// text through fontconfig, nothing is done.
void BeginFontConfigLoad();

// The application object now exists: the same thread goes on to fill the toolkit's font list
// (its font database is safe to use from any thread). Call right after it is made.
void FontConfigLoadApplicationMade();

// Waits until the loads begun above are done; at once if none was begun or it was waited for.
// Called before the first text, so that the toolkit does not load the configuration a second
// time beside the first load, and while the application object still exists.
void WaitFontConfigLoad();

}  // namespace qxms
