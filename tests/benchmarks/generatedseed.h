#pragma once

#include <QString>

// The demo seed (its accounts) with a catalogue of generated servers on
// loopback addresses, written into dir; the file's path, empty on failure.
QString writeGeneratedSeed(const QString &dir, int serverCount);
