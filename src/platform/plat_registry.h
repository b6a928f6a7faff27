// Windows registry reads. This platform has no registry: every read finds
// nothing unless a test has fed entries.
#pragma once

#include <map>
#include <optional>
#include <string>

// The text of a value, or nothing. root is a root key name such as
// "HKEY_LOCAL_MACHINE".
std::optional<std::string> PLAT_ReadRegistryText(const char *root, const char *subkey, const char *value);

// For tests: entries keyed "root\\subkey\\value" (the parts joined by one
// '\'); an empty map restores the empty registry.
void PLAT_SetFakeRegistry(std::map<std::string, std::string> entries);
