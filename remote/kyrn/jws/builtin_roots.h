// The built-in root certificates of signed JSON data, as the Base64 text of their DER form on one line: the
// defaults of the two root properties. The build writes them from the certificate files it is given (by
// default the project's test roots under tests/keys; see docs/formats/key-file.md).
//
// Threading: constants.
#pragma once

namespace plx::kyrn {

const wchar_t* BuiltInPrimaryRootCertificate();
const wchar_t* BuiltInLegacyRootCertificate();

}  // namespace plx::kyrn
