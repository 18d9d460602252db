/*
 * Turns certificate text into OpenSSL objects and back. Both Base64 variants go through one
 * decoder, and DerBase64ToPem chains decoding, DER parsing and PemOf, which writes the PEM.
 * Failures to decode or parse are thrown as error 13, while CertificateFromPem reports failure by
 * returning null.
 */
#include "remote/kyrn/jws/openssl_objects.h"

#include <openssl/pem.h>

#include <array>

#include "framework/exceptions/exceptions.h"

namespace plx::jwsutils {

namespace {

// A 256-entry table maps each byte to its 6-bit value, with -1 for characters outside the
// alphabet. For "TWE" the 18 bits give the two bytes "Ma", and the 2 bits left over are dropped.
std::string Decode(std::string_view text, bool url, const char* failure) {
  std::array<int, 256> values;
  values.fill(-1);
  const char* alphabet = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=' && text.size() - end < 2) --end;
  // With padding present the text must come in whole groups; without, one character left over is impossible.
  if ((end != text.size() && text.size() % 4 != 0) || end % 4 == 1) throw exceptions::error(13, failure);
  std::string out;
  out.reserve(end / 4 * 3 + 2);
  unsigned value = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = values[static_cast<unsigned char>(text[i])];
    if (v < 0) throw exceptions::error(13, failure);
    // Bits already written are shifted out at the top; unsigned arithmetic makes that wrap well
    // defined.
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string Base64UrlDecode(std::string_view text) { return Decode(text, true, "Invalid base64url text"); }
std::string Base64Decode(std::string_view text) { return Decode(text, false, "Invalid base64 text"); }

std::string DerBase64ToPem(std::string_view base64) {
  const std::string der = Base64Decode(base64);
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  // d2i_X509 moves the cursor past what it parsed, so a cursor short of the end means trailing
  // bytes.
  if (!certificate || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    throw exceptions::error(13, "Invalid certificate text");
  }
  return PemOf(certificate.get());
}

X509Ptr CertificateFromPem(std::string_view pem) {
  // The BIO reads the caller's memory without copying it, so it must not outlive this call.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string PemOf(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
    throw exceptions::error(static_cast<int>(0x8007000E), "X509 bio object creation failed");
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The memory belongs to the BIO, so the text is copied before the BIO is freed.
  return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace plx::jwsutils
