// The per-sender line limit of the engine's reply lines (a forged packet, a reply that changes
// nothing): the member templates, included where the replies are parsed.
#pragma once

#include "network/ipcommandengine.h"

template <typename MakeWhat>
void CIPCommandEngine::LogIgnored(uint32_t sender, MakeWhat what) {
  LogLimited(m_ignored, sender, [&] { return ReplyLine(sender, "Ignored: " + what()); });
}

template <typename MakeLine>
void CIPCommandEngine::LogLimited(SenderLimit& senders, uint32_t sender, MakeLine makeLine) {
  auto it = senders.find(sender);
  if (it != senders.end() && m_tick - it->second.lastTick < kIgnoredLogTicks) {
    ++it->second.suppressed;
    return;
  }
  if (it == senders.end()) {
    if (senders.size() >= kIgnoredSenders)
      senders.clear();  // a flood of senders: start again rather than grow
    it = senders.emplace(sender, IgnoredSender{}).first;
  }
  const int suppressed = it->second.suppressed;
  it->second = {m_tick, 0};
  QString text = makeLine();
  if (suppressed > 0)
    text += QString::asprintf(" (%d more since the last line)", suppressed);
  m_host->AddStatusLine(text + "\r\n");
}
