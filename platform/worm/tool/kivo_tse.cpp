// kivo-tse: looks into a software TSE and sets the states a till must cope with, for development and tests.
//
//   kivo-tse status <drive>                          state, self test, time, clients and counters
//   kivo-tse inject <drive> <worm_function> <code> [count]   the function answers the code (count times, 0 = until
//   cleared) kivo-tse clear <drive> <worm_function>           ends an injection kivo-tse powercycle <drive> the self
//   test and the time are lost kivo-tse expire <drive> <unix seconds>           moves the certificate's expiry
//
// <drive> is a letter as the till uses it ("E" or "E:"). Only the TSE's own development hooks are used; no PIN is
// asked for or shown.
#include "platform/worm/worm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kivo-tse status|inject|clear|powercycle|expire <drive> [...]\n");
    return 2;
}

std::string mount(const char *drive)
{
    std::string d = drive;
    if (d.empty() || d.back() != ':')
        d += ':';
    return d;
}

int status(const std::string &drive)
{
    WormContext *ctx = nullptr;
    int rc = worm_init(&ctx, drive.c_str());
    if (rc != 0) {
        std::printf("no TSE at %s (code %d)\n", drive.c_str(), rc);
        return 1;
    }
    WormInfoObject *info = worm_info_new(ctx);
    rc = info ? worm_info_read(info) : WORM_ERROR_OUT_OF_MEMORY;
    if (rc == 0) {
        static const char *const states[] = {"not initialised", "initialised", "decommissioned"};
        const int st = worm_info_initializationState(info);
        std::printf("%s\nstate: %s\nself test passed: %s\nvalid time: %s\nclients: %u\nopen transactions: %u\n"
                    "signatures: %u (remaining %u)\ncertificate expires: %lld\n",
                    worm_info_tseDescription(info),
                    st >= WORM_INIT_UNINITIALIZED && st <= WORM_INIT_DECOMMISSIONED ? states[st] : "?",
                    worm_info_hasPassedSelfTest(info) ? "yes" : "no", worm_info_hasValidTime(info) ? "yes" : "no",
                    worm_info_registeredClients(info), worm_info_startedTransactions(info),
                    worm_info_createdSignatures(info), worm_info_remainingSignatures(info),
                    static_cast<long long>(worm_info_certificateExpirationDate(info)));
        WormRegisteredClients clients;
        if (worm_tse_listRegisteredClients(ctx, 0, &clients) == 0)
            for (uint32_t i = 0; i < clients.amount; ++i)
                std::printf("  client %s\n", clients.clientIds[i]);
    } else {
        std::printf("info not readable (code %d)\n", rc);
    }
    worm_info_free(info);
    worm_cleanup(ctx);
    return rc == 0 ? 0 : 1;
}

int report(int rc)
{
    if (rc != 0)
        std::fprintf(stderr, "failed with code %d\n", rc);
    return rc == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string cmd = argv[1];
    const std::string drive = mount(argv[2]);
    if (cmd == "status")
        return status(drive);
    if (cmd == "inject" && (argc == 5 || argc == 6))
        return report(
            worm_dev_injectError(drive.c_str(), argv[3], std::atoi(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0));
    if (cmd == "clear" && argc == 4)
        return report(worm_dev_injectError(drive.c_str(), argv[3], 0, 0));
    if (cmd == "powercycle" && argc == 3)
        return report(worm_dev_powerCycle(drive.c_str()));
    if (cmd == "expire" && argc == 4)
        return report(worm_dev_setCertificateExpiration(drive.c_str(), std::strtoll(argv[3], nullptr, 10)));
    return usage();
}
