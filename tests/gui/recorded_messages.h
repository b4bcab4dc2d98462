// SPDX-License-Identifier: MIT
// The message operation of the widget tests: the texts of the message boxes the code
// under test would show, in order.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> Messages;
inline void RecordMessage(const std::string& text, const std::string&) { Messages.push_back(text); }
