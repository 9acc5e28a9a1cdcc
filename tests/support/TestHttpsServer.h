#pragma once

#include "TestHttpServer.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

// HTTPS for the tests: a certificate authority made at run time, TestHttpServer behind TLS
// with a certificate it issued, and a way to make the program's transport trust it.
//
// JUCE's libcurl transport offers no way to hand it a CA file: it never sets CURLOPT_CAINFO,
// and Debian's GnuTLS libcurl reads the system CA folder (/etc/ssl/certs) only, whatever
// CURL_CA_BUNDLE or SSL_CERT_FILE say. So the test thread moves into a private mount
// namespace of its own in which that folder holds the test authority alone
// (ScopedTrustedTestAuthority); threads it starts there (the update worker) inherit it. The
// system's folder is never changed, and the program's verification stays as it is: the
// same code refuses a server whose certificate the folder does not vouch for. It needs
// root (CAP_SYS_ADMIN); the tests run as root here and on CI.
//
// The certificates are made fresh for every run rather than kept as files: they never
// expire, and no private key lies in the tree.
namespace qel::test
{
namespace tls_detail
{
inline void check (int result, const char* what)
{
    if (result < 0)
        throw std::runtime_error (std::string (what) + ": " + gnutls_strerror (result));
}

inline std::string pemOf (gnutls_x509_crt_t certificate)
{
    gnutls_datum_t out {};
    check (gnutls_x509_crt_export2 (certificate, GNUTLS_X509_FMT_PEM, &out), "export");
    std::string pem (reinterpret_cast<const char*> (out.data), out.size);
    gnutls_free (out.data);
    return pem;
}

inline gnutls_x509_privkey_t newKey()
{
    gnutls_x509_privkey_t key = nullptr;
    check (gnutls_x509_privkey_init (&key), "key");
    check (gnutls_x509_privkey_generate (key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS (GNUTLS_ECC_CURVE_SECP256R1), 0), "key");
    return key;
}

inline gnutls_x509_crt_t newCertificate (gnutls_x509_privkey_t key, const std::string& commonName, unsigned serial)
{
    gnutls_x509_crt_t certificate = nullptr;
    check (gnutls_x509_crt_init (&certificate), "certificate");
    check (gnutls_x509_crt_set_version (certificate, 3), "version");
    const unsigned char serialBytes[] = { static_cast<unsigned char> (serial >> 8), static_cast<unsigned char> (serial) };
    check (gnutls_x509_crt_set_serial (certificate, serialBytes, sizeof (serialBytes)), "serial");
    const auto now = std::time (nullptr);
    check (gnutls_x509_crt_set_activation_time (certificate, now - 3600), "activation");
    check (gnutls_x509_crt_set_expiration_time (certificate, now + 86400), "expiration");
    check (gnutls_x509_crt_set_dn_by_oid (certificate, GNUTLS_OID_X520_COMMON_NAME, 0, commonName.data(),
                                          static_cast<unsigned> (commonName.size())),
           "name");
    check (gnutls_x509_crt_set_key (certificate, key), "public key");
    return certificate;
}
} // namespace tls_detail

// A certificate authority and one server certificate it issued for 127.0.0.1 and localhost.
class TestCertificateAuthority
{
public:
    explicit TestCertificateAuthority (const std::string& name = "Qel Test Authority")
    {
        using namespace tls_detail;
        gnutls_global_init();
        caKey = newKey();
        ca = newCertificate (caKey, name, 1);
        check (gnutls_x509_crt_set_basic_constraints (ca, 1, -1), "constraints");
        check (gnutls_x509_crt_set_key_usage (ca, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN), "usage");
        setKeyId (ca, caKey);
        check (gnutls_x509_crt_sign2 (ca, ca, caKey, GNUTLS_DIG_SHA256, 0), "sign");

        serverKey = newKey();
        server = newCertificate (serverKey, "127.0.0.1", 2);
        check (gnutls_x509_crt_set_basic_constraints (server, 0, -1), "constraints");
        check (gnutls_x509_crt_set_key_usage (server, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage");
        check (gnutls_x509_crt_set_key_purpose_oid (server, GNUTLS_KP_TLS_WWW_SERVER, 0), "purpose");
        const unsigned char loopback[] = { 127, 0, 0, 1 };
        check (gnutls_x509_crt_set_subject_alt_name (server, GNUTLS_SAN_IPADDRESS, loopback, sizeof (loopback), GNUTLS_FSAN_APPEND), "address");
        check (gnutls_x509_crt_set_subject_alt_name (server, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND), "name");
        setKeyId (server, serverKey);
        unsigned char caId[64];
        size_t caIdSize = sizeof (caId);
        check (gnutls_x509_crt_get_subject_key_id (ca, caId, &caIdSize, nullptr), "authority id");
        check (gnutls_x509_crt_set_authority_key_id (server, caId, caIdSize), "authority id");
        check (gnutls_x509_crt_sign2 (server, ca, caKey, GNUTLS_DIG_SHA256, 0), "sign");

        check (gnutls_certificate_allocate_credentials (&credentials), "credentials");
        check (gnutls_certificate_set_x509_key (credentials, &server, 1, serverKey), "credentials");
    }

    ~TestCertificateAuthority()
    {
        gnutls_certificate_free_credentials (credentials);
        gnutls_x509_crt_deinit (server);
        gnutls_x509_privkey_deinit (serverKey);
        gnutls_x509_crt_deinit (ca);
        gnutls_x509_privkey_deinit (caKey);
        gnutls_global_deinit();
    }

    TestCertificateAuthority (const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator= (const TestCertificateAuthority&) = delete;

    std::string certificatePem() const { return tls_detail::pemOf (ca); }
    gnutls_certificate_credentials_t serverCredentials() const { return credentials; }

private:
    static void setKeyId (gnutls_x509_crt_t certificate, gnutls_x509_privkey_t key)
    {
        unsigned char id[64];
        size_t size = sizeof (id);
        tls_detail::check (gnutls_x509_privkey_get_key_id (key, 0, id, &size), "key id");
        tls_detail::check (gnutls_x509_crt_set_subject_key_id (certificate, id, size), "key id");
    }

    gnutls_x509_privkey_t caKey = nullptr, serverKey = nullptr;
    gnutls_x509_crt_t ca = nullptr, server = nullptr;
    gnutls_certificate_credentials_t credentials = nullptr;
};

// One connection after a completed TLS handshake. Every wait is bounded: the socket gives up
// a blocked send or receive after a second, and the handshake after ten.
class TlsHttpConnection : public HttpConnection
{
public:
    static std::unique_ptr<HttpConnection> accept (std::unique_ptr<juce::StreamingSocket> socket,
                                                   gnutls_certificate_credentials_t credentials)
    {
        const int fd = socket->getRawSocketHandle();
        const timeval second { 1, 0 };
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof (second));
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof (second));

        std::unique_ptr<TlsHttpConnection> connection (new TlsHttpConnection (std::move (socket)));
        if (gnutls_init (&connection->session, GNUTLS_SERVER) < 0)
            return nullptr;
        gnutls_set_default_priority (connection->session);
        gnutls_credentials_set (connection->session, GNUTLS_CRD_CERTIFICATE, credentials);
        gnutls_transport_set_int (connection->session, fd);
        gnutls_handshake_set_timeout (connection->session, 10000);
        int result = 0;
        const auto started = juce::Time::getMillisecondCounter();
        do
            result = gnutls_handshake (connection->session);
        while (result < 0 && ! gnutls_error_is_fatal (result) && juce::Time::getMillisecondCounter() - started < 10000);
        if (result < 0)
            return nullptr; // a client that refused the certificate ends here
        return connection;
    }

    ~TlsHttpConnection() override
    {
        if (session != nullptr)
            gnutls_deinit (session);
    }

    int waitUntilReadable (int timeoutMs) override
    {
        if (gnutls_record_check_pending (session) > 0)
            return 1;
        return socket->waitUntilReady (true, timeoutMs);
    }

    int read (char* buffer, int size) override
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const auto got = gnutls_record_recv (session, buffer, static_cast<size_t> (size));
            if (got >= 0)
                return static_cast<int> (got);
            if (gnutls_error_is_fatal (static_cast<int> (got)))
                return -1;
        }
        return -1;
    }

    // Like the plain connection, gives up when the client takes nothing for a second.
    bool sendAll (const char* data, size_t size, const std::atomic<bool>& stopping) override
    {
        bool interrupted = false;
        while (size > 0)
        {
            if (stopping)
                return false;
            // After an interrupted send GnuTLS wants the same call again, without data.
            const auto sent = interrupted ? gnutls_record_send (session, nullptr, 0)
                                          : gnutls_record_send (session, data, std::min<size_t> (size, 16384));
            interrupted = sent == GNUTLS_E_INTERRUPTED;
            if (interrupted)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t> (sent);
        }
        return true;
    }

    void close() override
    {
        gnutls_bye (session, GNUTLS_SHUT_WR);
        socket->close();
    }

private:
    explicit TlsHttpConnection (std::unique_ptr<juce::StreamingSocket> s) : socket (std::move (s)) {}

    std::unique_ptr<juce::StreamingSocket> socket;
    gnutls_session_t session = nullptr;
};

// TestHttpServer over TLS, with the authority's certificate for 127.0.0.1 and localhost.
class TestHttpsServer : public TestHttpServer
{
public:
    explicit TestHttpsServer (const TestCertificateAuthority& authority)
        : TestHttpServer ("https", [credentials = authority.serverCredentials()] (std::unique_ptr<juce::StreamingSocket> socket) { return TlsHttpConnection::accept (std::move (socket), credentials); })
    {
    }
};

// While it lives, the system CA folder holds the authority's certificate alone, as the
// calling thread and the threads it starts see it. The first one moves the calling thread
// into a mount namespace of its own, for the rest of the process, with an empty in-memory
// folder over the system's; its mounts reach no other process and vanish with this one.
// (A thread cannot be moved back while other threads share its file system view, as the
// update worker may still do when a test ends.) One at a time: a second would replace the
// first one's certificate.
class ScopedTrustedTestAuthority
{
public:
    explicit ScopedTrustedTestAuthority (const TestCertificateAuthority& authority)
    {
        if (::geteuid() != 0)
        {
            problem = "needs root: the CA folder is replaced in a private mount namespace";
            return;
        }
        static const std::string entered = enterPrivateCertificateFolder();
        problem = entered;
        if (problem.empty() && ! certificateFile().replaceWithText (authority.certificatePem()))
            problem = "cannot write the authority's certificate";
    }

    ~ScopedTrustedTestAuthority()
    {
        if (problem.empty())
            certificateFile().deleteFile();
    }

    ScopedTrustedTestAuthority (const ScopedTrustedTestAuthority&) = delete;
    ScopedTrustedTestAuthority& operator= (const ScopedTrustedTestAuthority&) = delete;

    // Empty when the authority is trusted; else why not.
    const std::string& failure() const { return problem; }

    static constexpr const char* certificateFolder = "/etc/ssl/certs";

private:
    static juce::File certificateFile() { return juce::File (certificateFolder).getChildFile ("qel-test-authority.pem"); }

    // Empty on success, else what failed.
    static std::string enterPrivateCertificateFolder()
    {
        const auto failed = [] (const char* what) { return std::string (what) + ": " + std::strerror (errno); };
        if (::unshare (CLONE_NEWNS) != 0)
            return failed ("unshare");
        // Private first, so that the mount below never propagates to the system.
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failed ("private mounts");
        if (::mount ("qel-test-ca", certificateFolder, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=1m,mode=0755") != 0)
            return failed ("CA folder");
        return {};
    }

    std::string problem;
};
} // namespace qel::test
