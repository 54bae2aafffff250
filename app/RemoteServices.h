#pragma once
// The services of a game that talks to memoria-server (--server URL): sign-in, remote values,
// analytics and crash reports, and the document database go to the server; everything else
// stays embedded.
#include <string>

namespace memoria {
class Engine;
// Replaces the embedded services the server provides. False (nothing replaced) when `url` is
// not an http://host:port address.
bool InstallRemoteServices(Engine& engine, const std::string& url);
// Records the address of the server this computer hosts, for the lobby to show. False when
// `url` is not an http://host:port address.
bool SetHouseServer(Engine& engine, const std::string& url);
}  // namespace memoria
