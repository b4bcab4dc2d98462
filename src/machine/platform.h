// SPDX-License-Identifier: MIT
// Operations that the core asks of the platform it runs on, installed once by whatever
// runs the core; the defaults below serve where nothing is installed.
#pragma once

#include <string>

// Shows a message with a single OK button: text and caption are plain data, never formats.
// The default writes "caption: text" to stderr and never blocks.
using MessageOperation = void (*)(const std::string& text, const std::string& caption);

// Installs the message operation (nullptr restores the default); returns the previous one.
MessageOperation SetMessageOperation(MessageOperation operation);

// Shows a message through the installed operation.
void ShowMessage(const std::string& text, const std::string& caption);
