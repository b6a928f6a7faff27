/*
 * Looks values up in one in-memory map by their joined path, exactly as spelled, so case matters;
 * setting entries replaces the whole map.
 */
#include "platform/plat_registry.h"

static std::map<std::string, std::string> fakeRegistry;

std::optional<std::string> PLAT_ReadRegistryText(const char *root, const char *subkey, const char *value)
{
    auto it = fakeRegistry.find(std::string(root) + "\\" + subkey + "\\" + value);
    if (it == fakeRegistry.end())
        return std::nullopt;
    return it->second;
}

void PLAT_SetFakeRegistry(std::map<std::string, std::string> entries)
{
    fakeRegistry = std::move(entries);
}
