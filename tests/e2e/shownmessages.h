/*
 * Keeps the English failure texts in one place as inline constants, so the sources that include it
 * share one object per text and a changed wording is edited once; the strings go through no
 * translation, so they fit an app that is showing English.
 */
#pragma once

#include <QString>

// Texts the program shows for failures, as the end-to-end scenarios expect them.
namespace ShownMessages {
inline const QString noInternet = QStringLiteral("No internet connection. Please check your network.");
inline const QString timedOut = QStringLiteral("Connection timed out. Please try again.");
inline const QString notSecure = QStringLiteral("Could not establish a secure connection to the server.");
inline const QString sessionExpired = QStringLiteral("Session expired. Please sign in again.");
inline const QString serverError = QStringLiteral("Server error. Please try again later.");
inline const QString noSession = QStringLiteral("Sign-in failed: the server did not return a session.");
inline const QString connectFailed = QStringLiteral("The VPN could not connect. Please try again in a moment.");
inline const QString couldNotLoadServers = QStringLiteral("Could not load servers. Please try again.");
} // namespace ShownMessages
