#pragma once

class BearerGuard;
class RouteTable;
class Seed;

// The reseller's branding, the current client release per platform and the
// public list of server locations.
class ContentRoutes
{
public:
    ContentRoutes(const Seed &seed, const BearerGuard &guard);

    void install(RouteTable *table);

private:
    const Seed &m_seed;
    const BearerGuard &m_guard;
};
