// The engine's reply lines within the log's budget for outside sources (a unit's replies, a
// sender whose replies change nothing, a forged packet): the member templates, included where the
// replies are parsed.
#pragma once

#include "network/ipcommandengine.h"

template <typename MakeWhat>
void CIPCommandEngine::LogIgnored(uint32_t sender, MakeWhat what) {
  LogLimited(LineSource::Ignored, sender, [&] { return ReplyLine(sender, "Ignored: " + what()); });
}

template <typename MakeLine>
void CIPCommandEngine::LogLimited(LineSource kind, uint32_t sender, MakeLine makeLine) {
  const bool ignored = kind == LineSource::Ignored;
  auto label = [&] {
    return "R << (" + iptv::FormatAddress(sender) + (ignored ? QStringLiteral(") Ignored:") : QStringLiteral(")"));
  };
  m_host->WriteSourceLine(kind, sender, label, "lines", [&] {
    QString text = makeLine();
    text += QLatin1String("\r\n");
    return text;
  });
}
