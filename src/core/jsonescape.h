// Carries the program's UTF-16 texts into and out of JSON values: characters from 128 up
// become "\u" and four upper-case hex digits, which the JSON writer escapes once more.
#pragma once

#include <QString>
#include <string>

std::string EscapeJsonString(const QString& text);
QString UnescapeJsonString(const std::string& text);
