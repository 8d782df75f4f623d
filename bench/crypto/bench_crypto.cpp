// Our SHA-1, HMAC-SHA1, RC4 and MD5 against OpenSSL's, in one run; prints ours/OpenSSL throughput.
#define OPENSSL_SUPPRESS_DEPRECATED // RC4_set_key/RC4: OpenSSL's own low-level RC4
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/device/Md5.h"
#include "core/protocol/hmac_sha1.h"
#include "core/protocol/rc4.h"
#include "core/protocol/sha1.h"

namespace {

constexpr std::size_t kPdu = 300;      // a set PDU with a few TLVs
constexpr std::size_t kTlvValue = 255; // the Password TLV value
// At this size the setup per message hardly matters, so the figure shows the speed of the inner
// loop; the small sizes show the setup.
constexpr std::size_t kBulk = 16384;

// The same bytes on each run and for both sides: 7, 138, then 269 cut to 13. As 131 is odd, all
// 256 byte values appear before the pattern repeats.
std::vector<std::uint8_t> Data(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return v;
}

const std::vector<std::uint8_t>& Key() {
    // Built on the first call and kept, so the timed loops do not pay for making the key.
    static const std::vector<std::uint8_t> key = Data(16);
    return key;
}

// These OpenSSL calls return 1 on success; anything else ends the run, so that failing calls are
// not timed as if they were fast.
void Check(int ok) {
    if (ok != 1)
        throw std::runtime_error("OpenSSL call failed");
}

// OpenSSL's objects have release functions of their own, so unique_ptr needs these deleters
// instead of delete.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};

// OpenSSL's fastest route: algorithm fetched once, one context reused for every message.
void OpenSslDigest(benchmark::State& state, const char* name) {
    auto data = Data(static_cast<std::size_t>(state.range(0)));
    // The lookup by name stays outside the timed loop. The context is declared after the algorithm
    // and is therefore freed first.
    std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, name, nullptr));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    for (auto _ : state) {
        // Starts a new message in the same context, with no allocation per iteration.
        Check(EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr));
        Check(EVP_DigestUpdate(ctx.get(), data.data(), data.size()));
        Check(EVP_DigestFinal_ex(ctx.get(), out, &outLength));
        // Without this the compiler could treat the digest as unused and drop work that is to be
        // timed.
        benchmark::DoNotOptimize(out);
    }
    // The library turns this total into the bytes_per_second counter that RatioReporter reads:
    // 1000 iterations of 300 bytes make 300000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Sha1Ours(benchmark::State& state) {
    auto data = Data(static_cast<std::size_t>(state.range(0)));
    std::uint8_t out[SHA1_DIGEST_SIZE];
    for (auto _ : state) {
        // The context is set up inside the loop, so initialisation is timed for each message, as
        // on the OpenSSL side.
        sha1_ctx ctx;
        sha1_init(&ctx);
        sha1_update(&ctx, data.data(), data.size());
        sha1_final(&ctx, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Sha1OpenSsl(benchmark::State& state) {
    OpenSslDigest(state, "SHA1");
}

void Md5Ours(benchmark::State& state) {
    auto data = Data(static_cast<std::size_t>(state.range(0)));
    unsigned char out[16];
    for (auto _ : state) {
        MD5_CTX ctx;
        MD5Init(&ctx);
        // The length parameter is unsigned; the registered sizes go up to 16384, so the cast loses
        // nothing.
        MD5Update(&ctx, data.data(), static_cast<unsigned>(data.size()));
        MD5Final(out, &ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Md5OpenSsl(benchmark::State& state) {
    OpenSslDigest(state, "MD5");
}

void HmacOurs(benchmark::State& state) {
    // The size is fixed and state.range is not read. The argument given at registration only puts
    // the size into the benchmark's name, so it has to stay equal to kPdu.
    auto pdu = Data(kPdu);
    std::uint8_t mac[SHA1_DIGEST_SIZE];
    for (auto _ : state) {
        // The key is passed on each call, so its preparation is part of the measured time; the
        // OpenSSL side gives its key in EVP_MAC_init for the same cost.
        hmac_sha1(Key().data(), Key().size(), pdu.data(), pdu.size(), mac);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pdu.size()));
}

void HmacOpenSsl(benchmark::State& state) {
    auto pdu = Data(kPdu);
    std::unique_ptr<EVP_MAC, MacFree> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(hmac.get()));
    char digest[] = "SHA1";
    // A length of 0 makes OpenSSL measure the string itself. The parameter only points at digest,
    // so the array must live until the parameters have been set.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // The digest choice stays in the context, so the init calls in the loop pass a key and no
    // parameters.
    Check(EVP_MAC_CTX_set_params(ctx.get(), params));
    unsigned char mac[EVP_MAX_MD_SIZE];
    std::size_t macLength = 0;
    for (auto _ : state) {
        // A new key per PDU, as each device has its own.
        Check(EVP_MAC_init(ctx.get(), Key().data(), Key().size(), nullptr));
        Check(EVP_MAC_update(ctx.get(), pdu.data(), pdu.size()));
        // The last argument is the room in the buffer; macLength receives the length written, 20
        // bytes for SHA-1.
        Check(EVP_MAC_final(ctx.get(), mac, &macLength, sizeof mac));
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pdu.size()));
}

// Key schedule and keystream per message, as the Password TLV is enciphered.
void Rc4Ours(benchmark::State& state) {
    auto in = Data(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        // Output goes to a second buffer, so each iteration enciphers the same input.
        rc4_crypt(Key().data(), Key().size(), in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void Rc4OpenSsl(benchmark::State& state) {
    auto in = Data(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        RC4_KEY key;
        // RC4 changes its key state as it runs. Setting the key again restarts the keystream for
        // each message and keeps the key schedule in the measured time.
        RC4_set_key(&key, static_cast<int>(Key().size()), Key().data());
        RC4(&key, in.size(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Console output as usual, and the bytes/s of every run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // OO_None turns off colour and the tabular counter layout, leaving plain lines.
    RatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Mean, median and deviation of a benchmark share one key below, so only the median is
            // let through. A run without repetitions has no aggregates and is taken itself.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.repetitions <= 1))
                continue;
            // The key joins name and argument: "SHA1/ours" with 300 becomes "SHA1/ours/300".
            auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                bytesPerSecond_[run.run_name.function_name + "/" + run.run_name.args] = rate->second;
        }
    }

    // One line per algorithm and size: ours / OpenSSL, below 0.5 marked as missing the target.
    void PrintRatios() const {
        std::printf("\n%-22s %14s %14s %8s\n", "ours / OpenSSL", "ours MB/s", "OpenSSL MB/s", "ratio");
        for (const auto& [name, ours] : bytesPerSecond_) {
            // For "SHA1/ours/300" slash is 4 and size becomes "/300", so the partner is
            // "SHA1/openssl/300" and the label "SHA1 300 B". OpenSSL's own entries do not contain
            // "/ours" and are skipped.
            auto slash = name.find("/ours");
            if (slash == std::string::npos)
                continue;
            std::string size = name.substr(slash + 5);
            auto theirs = bytesPerSecond_.find(name.substr(0, slash) + "/openssl" + size);
            // The partner is absent when, for example, a filter on the command line selected one
            // side only; such an entry gets no line.
            if (theirs == bytesPerSecond_.end())
                continue;
            // Above 1 ours is faster. 300 MB/s against 600 gives 0.50, which is not marked because
            // the test is strictly below.
            double ratio = ours / theirs->second;
            std::string label = name.substr(0, slash) + " " + size.substr(1) + " B";
            std::printf("%-22s %14.1f %14.1f %8.2f%s\n", label.c_str(), ours / 1e6, theirs->second / 1e6,
                        ratio, ratio < 0.5 ? "  (below 0.5)" : "");
        }
    }

  private:
    // Sorted as text, so the 16384 line of an algorithm comes before its 300 line.
    std::map<std::string, double> bytesPerSecond_;
};

void Register(const char* name, void (*fn)(benchmark::State&), std::vector<std::int64_t> sizes) {
    auto* b = benchmark::RegisterBenchmark(name, fn);
    for (auto n : sizes)
        b->Arg(n);
    // Nine is odd, so the median is the value of a real repetition. At a minimum of 0.1 s each,
    // one size takes about 0.9 s or more.
    b->Repetitions(9)->MinTime(0.1)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::int64_t> digestSizes{static_cast<std::int64_t>(kPdu),
                                                static_cast<std::int64_t>(kBulk)};
    const std::vector<std::int64_t> rc4Sizes{static_cast<std::int64_t>(kTlvValue),
                                             static_cast<std::int64_t>(kBulk)};
    // The names must pair up as X/ours and X/openssl with the same sizes, since PrintRatios finds
    // partners by name alone.
    Register("SHA1/ours", Sha1Ours, digestSizes);
    Register("SHA1/openssl", Sha1OpenSsl, digestSizes);
    Register("HMAC-SHA1/ours", HmacOurs, {static_cast<std::int64_t>(kPdu)});
    Register("HMAC-SHA1/openssl", HmacOpenSsl, {static_cast<std::int64_t>(kPdu)});
    Register("RC4/ours", Rc4Ours, rc4Sizes);
    Register("RC4/openssl", Rc4OpenSsl, rc4Sizes);
    Register("MD5/ours", Md5Ours, digestSizes);
    Register("MD5/openssl", Md5OpenSsl, digestSizes);
    // Repetitions of ours and OpenSSL's in random order, so a change of load on a shared machine
    // falls on both sides of a ratio; flags given on the command line still win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name: flags are read in order, so a later one from the user
    // replaces it.
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    // argv now points into args, which therefore has to outlive the calls below.
    argv = args.data();
    // Initialize removes the flags it knows from argv; whatever remains after the program name is
    // reported as unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios need the medians of both sides, so they are printed only after the whole run.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
