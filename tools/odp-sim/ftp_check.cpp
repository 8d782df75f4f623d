// odp-sim-ftp-check: the login check of a simulated device's FTP server, run by pure-authd for
// every login (account and password in AUTHD_ACCOUNT and AUTHD_PASSWORD). Accepts the user
// "admin" with the password whose SHA-256 stands in the file $ODPSIM_FTP_HASH, and puts the
// session into $ODPSIM_FTP_ROOT as $ODPSIM_FTP_UID:$ODPSIM_FTP_GID.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Sha256Hex(const std::string& text) {
    unsigned char md[32];
    unsigned int n = 0;
    if (!EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr)) return "";
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

int main() {
    const std::string account = Env("AUTHD_ACCOUNT");
    std::string want;
    std::ifstream in(Env("ODPSIM_FTP_HASH"));
    std::getline(in, want);
    const bool ok = account == "admin" && want.size() == 64 && want == Sha256Hex(Env("AUTHD_PASSWORD")) &&
                    *Env("ODPSIM_FTP_ROOT") && *Env("ODPSIM_FTP_UID") && *Env("ODPSIM_FTP_GID");
    if (ok)
        std::printf("auth_ok:1\nuid:%s\ngid:%s\ndir:%s\nend\n", Env("ODPSIM_FTP_UID"), Env("ODPSIM_FTP_GID"),
                    Env("ODPSIM_FTP_ROOT"));
    else
        std::printf("auth_ok:-1\nend\n");
    return 0;
}
