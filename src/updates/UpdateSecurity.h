// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QUrl>

// Feeds and downloads travel over HTTPS only; plain HTTP is accepted on loopback, where nothing can
// be in between.
bool isTrustedUpdateURL(const QUrl &url);

// Whether `signature` (64 bytes) is an Ed25519 signature of `data` by `publicKey` (32 raw bytes).
bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &signature, const uchar *data,
                           qint64 size);
