// SPDX-License-Identifier: MIT
#include "SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

// Makes a 2048-bit RSA or P-256 key, then a certificate with serial 1 that is valid from now for
// 3600 seconds; it is self-signed because the issuer is the subject and the certificate is signed
// with its own key using SHA-256.
void SelfSignedCertificate::write(const std::string &certPath, const std::string &keyPath, bool rsa) {
    EVP_PKEY *key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    // Length -1 makes OpenSSL measure the string, and "-1, 0" appends a new entry.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE *certFile = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(certFile, cert);
    std::fclose(certFile);
    FILE *keyFile = std::fopen(keyPath.c_str(), "w");
    // With no cipher given, the key is written unencrypted.
    PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
}
