// SPDX-License-Identifier: MIT
// Folders on the way to a file: made when missing, new ones private to the user.
#pragma once

#include <string>

// Creates directory and any missing parent, new ones readable by the user alone (0700).
// True when it is a directory afterwards (also when it already was, or another process
// made it meanwhile); false for an empty name or when a part of it is not a directory.
bool CreateDirectories(const std::string& directory);
