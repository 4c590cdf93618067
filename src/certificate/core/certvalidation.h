#pragma once
// The checks run before a certificate is sent: empty when it passes, otherwise a heading for its
// kind and the message of the last rule that fails.
#include "CertTypes.h"

QString ValidateCommon(const TGenericSertificate *certificate);
// Asks whether a difference of more than 5 kg between product and vessel weights is right.
QString ValidateSimple(const TSimpleSertificate *certificate);
QString ValidateAdvanced(const TAdvSertificate *certificate);
