// Scratch directories for tools and tests.
#pragma once

#include <string>

// Makes a fresh, empty directory under $TMPDIR (or /tmp) and returns its path without a trailing '/'.
std::string TMP_MakeDir(const char *prefix = "qel");
// Removes a directory tree made by TMP_MakeDir; ignores anything that is already gone.
void TMP_RemoveTree(const std::string &path);
// The program's "TEMP" folder, made on the first call and set in the environment; the
// program reads "TEMP" once per run, so every later call returns the same folder.
const std::string &TMP_ProcessTempDir(const char *prefix = "qel-temp");
