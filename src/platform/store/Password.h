#pragma once
// Protected password form: a salted one-way hash (argon2id). Never log or show either side.
#include <QString>

namespace orv {

QString HashPassword(const QString &password);
bool IsProtectedPassword(const QString &stored);
// Compares a typed password with a stored value: protected values by hash, older clear-text
// values by text. An empty typed password matches only an empty stored value.
bool VerifyPassword(const QString &typed, const QString &stored);

} // namespace orv
