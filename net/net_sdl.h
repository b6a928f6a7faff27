// The UDP network module over SDL_net: one socket per process, and one
// address record per peer so that addresses compare by pointer.
#pragma once

#include <cstdint>

#include "net_io.h"

extern NetModule net_sdl_module;

// The one record of the IPv4 host and port (network byte order, as SDL_net
// keeps them); its reference count is left as it is.
NetAddress *NET_SDL_AddressForHost(uint32_t host, uint16_t port);

// For tests: slots of the address table (0 before its first use) and records in it.
int32_t NET_SDL_AddressTableSize();
int32_t NET_SDL_AddressCount();
