// odp-sim-ftp-check HASHFILE: the PAM check of a simulated device's FTP server. Reads the
// password that pam_exec hands over on stdin and succeeds when the user is "admin" and the
// password's SHA-256 equals the one in HASHFILE. Built without sanitizers: the FTP server
// limits the address space of its helpers.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* user = std::getenv("PAM_USER");
    if (argc != 2 || !user || std::string(user) != "admin") return 1;
    std::string password;
    for (int c; (c = std::getchar()) != EOF && c != '\0' && c != '\n';) password += static_cast<char>(c);
    unsigned char md[32];
    unsigned int n = 0;
    if (!EVP_Digest(password.data(), password.size(), md, &n, EVP_sha256(), nullptr)) return 1;
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    std::ifstream in(argv[1]);
    std::string want;
    std::getline(in, want);
    return want == hex ? 0 : 1;
}
