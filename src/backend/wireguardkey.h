#pragma once

#include <QString>

// Checks on WireGuard keys as they travel in JSON: standard Base64 of 32 bytes.
namespace WireGuardKey {

// True for the canonical standard-Base64 text of exactly 32 bytes
// (44 characters, one "=" of padding).
bool isValid(const QString &text);

} // namespace WireGuardKey
