#pragma once

#include <QString>

// How OPTIONS\PASSWORD_PROTECT_CONFIG_PASSWORD is kept: a salted Argon2id hash in libsodium's
// text form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), so that a copy of the file does not
// give the password away and guessing it costs a slow hash per guess. A file written before
// holds the password itself; it is still accepted, and replaced by its hash at the next save.
class ConfigPasswordHash {
public:
    // True for a value in the hash's text form; anything else is a password kept in clear.
    static bool IsHash(const QString& stored);
    // The hash of a password (a new salt each time); empty when it could not be computed (the
    // memory the hash needs was not there).
    static QString Hash(const QString& password);
    // Whether `given` is the password `stored` stands for: verified against a hash, or compared
    // exactly (no trimming, no case folding) with a password kept in clear. An empty `stored`
    // matches nothing.
    static bool Matches(const QString& stored, const QString& given);
};
