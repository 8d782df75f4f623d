// odp-sim: simulated ODP devices on one network interface (tests and the demo).
#include "tools/odp-sim/Scenario.h"
#include "tools/odp-sim/Simulator.h"

#include <cstring>
#include <iostream>

// Exit status 2 means the arguments or the site values were refused, 1 that the simulator could
// not open; otherwise Run decides it.
int main(int argc, char** argv) {
    using namespace odpsim;
    // Help is recognised only as the sole argument; beside others it goes to Parse.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << Scenario::Usage();
        return 0;
    }
    Scenario scenario;
    std::string why;
    if (!scenario.Parse(argc, argv, &why)) {
        std::cerr << "odp-sim: " << why << "\n" << Scenario::Usage();
        return 2;
    }
    SiteValues site;
    if (!SiteValues::Load(scenario.Options().sitePath, &site, &why)) {
        std::cerr << "odp-sim: " << why << "\n";
        return 2;
    }
    Simulator sim(scenario.Options(), site, scenario.Devices());
    if (!sim.Open(&why)) {
        std::cerr << "odp-sim: " << why << "\n";
        return 1;
    }
    return sim.Run();
}
