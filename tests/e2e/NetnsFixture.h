#pragma once
// Two network namespaces joined by a veth pair, for end-to-end tests:
//   PC side:     namespace PcNs(), interface PcIf(), 192.0.2.1/24 (the program's core)
//   device side: namespace DevNs(), interface DevIf(), 192.0.2.2/24 (the simulator)
// Names are unique per process and fixture, so parallel test runs don't collide. The
// destructor kills every process started here or still living in the namespaces and
// removes both namespaces (the veth pair goes with them); leftovers of crashed runs (their
// process no longer exists) are swept when a fixture is made.
#include <sys/types.h>

#include <string>
#include <vector>

class NetnsFixture {
public:
    enum class Side { Pc, Device };
    static constexpr const char* kPcAddress = "192.0.2.1";
    static constexpr const char* kDevAddress = "192.0.2.2";

    NetnsFixture();
    ~NetnsFixture();
    NetnsFixture(const NetnsFixture&) = delete;
    NetnsFixture& operator=(const NetnsFixture&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    const std::string& PcNs() const { return m_pcNs; }
    const std::string& DevNs() const { return m_devNs; }
    const std::string& PcIf() const { return m_pcIf; }
    const std::string& DevIf() const { return m_devIf; }
    // A private folder for this fixture (config files, state, logs); removed at the end.
    const std::string& WorkDir() const { return m_work; }

    // Adds an address (e.g. "192.0.2.50/24") to one side's interface.
    bool AddAddress(Side side, const std::string& cidr);
    // Deletes the veth pair (both ends vanish at once).
    bool DeleteLink();

    // Runs argv[0] (absolute path) in one side's namespace, output into logFile; the process
    // is stopped by the destructor at the latest. -1 on failure.
    pid_t Spawn(Side side, const std::vector<std::string>& argv, const std::string& logFile);
    // SIGTERM, then SIGKILL after a grace time; reaps it. Its exit code, 128 + the signal
    // that ended it, or -1 for a process not started here.
    int Stop(pid_t pid);

    // Writes a site configuration with the tests' values; returns its path.
    std::string WriteSiteConfig() const;
    // Starts the simulator on the device side with these extra arguments (--iface, --config
    // and --state-dir are added) and waits until it is ready. -1 on failure.
    pid_t StartSimulator(const std::vector<std::string>& args, const std::string& scenarioText = "");
    std::string SimStateDir() const { return m_work + "/sim"; }
    std::string SimLog() const { return m_work + "/sim.log"; }

    // Moves the calling thread into a namespace until the guard ends. Threads started
    // meanwhile stay in it.
    class Enter {
    public:
        Enter(const NetnsFixture& f, Side side);
        ~Enter();
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;
        bool Ok() const { return m_ok; }

    private:
        int m_old = -1;
        bool m_ok = false;
    };

    static std::string SimulatorPath();
    // Runs a program with fixed arguments (no shell); its exit code, -1 when it did not run.
    static int Run(const std::vector<std::string>& argv);

private:
    static void SweepStale();
    const std::string& Ns(Side side) const { return side == Side::Pc ? m_pcNs : m_devNs; }
    void KillNamespaceProcesses(const std::string& ns);

    std::string m_pcNs, m_devNs, m_pcIf, m_devIf, m_work;
    std::vector<pid_t> m_children;
    bool m_ok = false;
    std::string m_error;
};
