// Times reading a large server list and picking the nearest server from it,
// and counts the heap that 100,000 servers hold once they are in: the
// catalogue, then the VPN screen's list over it (shown, with latencies, after
// a search). Prints one "name: value" line per figure (median of several runs).
// Not a test: run it by hand, bin/bench-server-catalogue.

#include "models/geo.h"
#include "providers/vpnserversprovider.h"
#include "screens/vpnserverlistmodel.h"
#include "services/latencyprobe.h"
#include "services/servercatalogue.h"
#include "services/servercataloguereader.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Corvane;

namespace {

constexpr int serverCount = 10000;
constexpr int largeCatalogue = 100000;
constexpr int warmUpRuns = 2;
constexpr int measuredRuns = 15;
constexpr double goalMs = 10;

// A body shaped like GET "/vpn/servers", with the mix of value types the
// reader has to cope with. Every address is a loopback address.
QByteArray serverListBody(int serverCount)
{
    static const char *const codes[] = {"US", "CA", "BR", "DE", "FR", "NL", "GB", "SE", "CH", "ES",
                                        "IT", "PL", "JP", "SG", "KR", "IN", "AU", "AE", "TR", "IL",
                                        "ZA", "EG", "KE", "CL", "VN", "de", "XX", ""};
    constexpr int codeCount = int(std::size(codes));

    QJsonArray servers;
    for (int i = 0; i < serverCount; ++i) {
        const double lat = -60.0 + (i * 37 % 12000) / 100.0;
        const double lon = -170.0 + (i * 53 % 34000) / 100.0;
        QJsonObject entry{
            {"id", i + 1},
            {"name", QStringLiteral("Server %1").arg(i + 1)},
            {"hostname", QStringLiteral("node-%1.vpn.example").arg(i + 1)},
            {"country_code", QString::fromLatin1(codes[i % codeCount])},
            {"ip", QStringLiteral("127.%1.%2.%3").arg((i >> 16) & 0xff).arg((i >> 8) & 0xff).arg(i & 0xff)},
            {"online", i % 10 != 0},
            {"wg", i % 3 != 0},
            {"load", i % 100},
        };
        if (i % 4 != 0)
            entry.insert("city", QStringLiteral("City %1").arg(i % 500));
        if (i % 5 == 0) {
            // Some backends send coordinates as text.
            entry.insert("lat", QString::number(lat));
            entry.insert("lon", QString::number(lon));
        } else {
            entry.insert("lat", lat);
            entry.insert("lon", lon);
        }
        servers.append(entry);
    }
    return QJsonDocument(QJsonObject{{"servers", servers}}).toJson(QJsonDocument::Compact);
}

// Loading QtQml (seen with Qt 6.4.2 on Debian 12) leaves the upper halves of
// the AVX registers marked in use. Until the next vzeroupper, every switch
// between our SSE code and glibc's VEX-encoded libm stalls, which makes the
// trigonometry of the nearest-server search many times slower. Each figure is
// measured both ways so the cost of that state is visible.
void clearUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper" ::: "memory");
#endif
}

double medianMs(const std::function<void()> &run, bool clearVectorState)
{
    for (int i = 0; i < warmUpRuns; ++i)
        run();
    std::vector<double> times;
    times.reserve(measuredRuns);
    QElapsedTimer timer;
    for (int i = 0; i < measuredRuns; ++i) {
        if (clearVectorState)
            clearUpperVectorState();
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Bytes the heap holds now, returned pages aside.
double heapBytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Answers every server on the next turn of the event loop, with a latency
// made from its address.
class InstantProbe : public LatencyProbe
{
protected:
    QCoro::Task<int> probe(QString address) const override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return int(qHash(address) % 200) + 1;
    }
};

// The heap held per server by each holder of a large catalogue, in the order
// the app builds them.
void reportHeap(QTextStream &out)
{
    const auto perServer = [](double bytes) { return QString::number(bytes / largeCatalogue, 'f', 0); };
    const double start = heapBytes();
    QList<VpnServer> catalogue = parseServersBody(serverListBody(largeCatalogue));
    const double read = heapBytes();

    auto provider = std::make_unique<VpnServersProvider>(
        [&catalogue]() -> QCoro::Task<QList<VpnServer>> { co_return catalogue; }, std::make_shared<InstantProbe>());
    QCoro::waitFor(provider->vpnServers());
    catalogue.clear();
    auto model = std::make_unique<VpnServerListModel>();
    QObject::connect(provider.get(), &VpnServersProvider::filteredServersChanged, model.get(),
                     [&] { model->setServers(provider->displayed(), !provider->selectedRegion()); });
    model->setServers(provider->displayed(), true);
    const double shown = heapBytes();
    while (provider->serverPings().isEmpty())
        QCoreApplication::processEvents();
    const double measured = heapBytes();
    model->setQuery(QStringLiteral("server 12"));
    const double searched = heapBytes();
    const int rows = model->count();

    out << "heap-bytes-per-server (" << largeCatalogue << " servers): catalogue " << perServer(read - start)
        << ", list shown +" << perServer(shown - read) << ", latencies in +" << perServer(measured - shown)
        << ", after a search +" << perServer(searched - measured) << " (" << rows << " rows)\n";
    out << "heap-bytes-per-server-total (" << largeCatalogue
        << " servers, listed with latencies): " << perServer(measured - start) << '\n';
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    reportHeap(out);

    const QByteArray bytes = serverListBody(serverCount);
    const QJsonObject body = QJsonDocument::fromJson(bytes).object();
    const QList<VpnServer> servers = parseServers(body);

    GeoPosition berlin;
    berlin.countryCode = QStringLiteral("DE");
    berlin.lat = 52.52;
    berlin.lon = 13.40;
    GeoPosition countryOnly;
    countryOnly.countryCode = QStringLiteral("NO"); // no server there: a full scan

    qsizetype sink = 0; // keeps the optimiser from dropping the work
    const auto report = [&](bool clearVectorState) {
        const QString suffix = clearVectorState ? QStringLiteral("-ms-after-vzeroupper: ") : QStringLiteral("-ms: ");
        const auto line = [&](const char *name, double ms, int decimals) {
            out << name << '-' << serverCount << suffix << QString::number(ms, 'f', decimals) << '\n';
        };
        line("jsonDecode+parseServers",
             medianMs([&] { sink += parseServers(QJsonDocument::fromJson(bytes).object()).size(); }, clearVectorState),
             2);
        line("parseServers", medianMs([&] { sink += parseServers(body).size(); }, clearVectorState), 2);
        // What the app does with the answer's bytes: no document tree.
        line("parseServersBody", medianMs([&] { sink += parseServersBody(bytes).size(); }, clearVectorState), 2);
        line("pickNearestServer",
             medianMs([&] { sink += pickNearestServer(servers, berlin)->id.size(); }, clearVectorState), 3);
        line("pickNearestServer-byCountry",
             medianMs([&] { sink += pickNearestServer(servers, countryOnly)->id.size(); }, clearVectorState), 3);
    };

    out << "servers: " << servers.size() << " (body " << bytes.size() / 1024 << " KiB)\n";
    const auto fast = readServersFast(bytes);
    out << "raw reader agrees with the document reader: " << (fast && *fast == servers ? "yes" : "NO") << '\n';

    // The answer's bytes to the list: the raw reader against a QJsonDocument
    // tree read by parseServers, alternated run by run.
    std::vector<double> raw, document;
    QElapsedTimer timer;
    for (int i = 0; i < warmUpRuns + measuredRuns; ++i) {
        timer.start();
        sink += parseServersBody(bytes).size();
        const double rawMs = timer.nsecsElapsed() / 1e6;
        timer.start();
        sink += parseServers(QJsonDocument::fromJson(bytes).object()).size();
        const double documentMs = timer.nsecsElapsed() / 1e6;
        if (i >= warmUpRuns) {
            raw.push_back(rawMs);
            document.push_back(documentMs);
        }
    }
    std::sort(raw.begin(), raw.end());
    std::sort(document.begin(), document.end());
    const double rawMedian = raw[raw.size() / 2];
    const double documentMedian = document[document.size() / 2];
    out << "catalogue-decode+parse-ms (" << serverCount << " servers, median of " << measuredRuns
        << "): " << QString::number(rawMedian, 'f', 2) << " / QJsonDocument + parseServers "
        << QString::number(documentMedian, 'f', 2) << " = " << QString::number(rawMedian / documentMedian, 'f', 2)
        << "x (goal <= " << goalMs << " ms: " << (rawMedian <= goalMs ? "met" : "missed") << ")\n";
    report(false);
    report(true);
    out.flush();
    return sink > 0 ? 0 : 1;
}
