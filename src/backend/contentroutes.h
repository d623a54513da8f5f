#pragma once

class BearerGuard;
class RouteTable;
class Seed;

// The reseller's branding, the current client release per platform, the
// public list of server locations and a public-IP echo (the caller's address
// as {"ip": ...}, the shape the client asks for with "?format=json").
class ContentRoutes
{
public:
    ContentRoutes(const Seed &seed, const BearerGuard &guard);

    void install(RouteTable *table);

private:
    const Seed &m_seed;
    const BearerGuard &m_guard;
};
