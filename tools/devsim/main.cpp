// Command line of sondrik2-devsim: reads the device list from --device and
// --config, then hands over to the simulator's event loop.
#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "device_config.h"
#include "simulator.h"

namespace {

constexpr char kUsage[] = R"(Usage: sondrik2-devsim [--device KEYS]... [--config FILE]... [--seed N]
                       [--http-threads N]

Emulates UPnP devices that answer SSDP searches, serve their description
documents over HTTP, take new network settings sent with a search (MIPAS),
and optionally answer the legacy broadcast discovery on UDP port 8008. All
devices share one socket on port 1900 (and one on 8008); each sends from its
own address, which must already be assigned to an interface of the network
namespace the simulator runs in, and serves its description on that address
at http_port.

Options:
  --device KEYS     add a device; KEYS is comma-separated key=value, e.g.
                    ip=198.18.1.10,model=XQ7-AX,fw=4.7.9,repeat=3
  --config FILE     add the devices in FILE: one KEYS per line, blank lines
                    and lines starting with # ignored
  --seed N          seed for the random answer delays (default: random)
  --http-threads N  threads answering HTTP requests, 1-1024 (default 32);
                    each slow response (slowhead, stall, endless, trickle,
                    hugebody) holds one until it ends or its client goes
                    away; connections waiting for a request hold none
  -h, --help        show this help

Device keys:
  ip=A.B.C.D      the device's address (required)
  uuid=U          default 5d3f0000-0000-4000-8000-<the address in 12 hex digits>
  model=M         default SimDevice
  fw=V            default 1.0.0
  server=S        whole SERVER value, default "Linux/5.10 UPnP/1.0 <model>/<fw>"
  http_port=P     port in LOCATION and of the description server, default 80
  bootid=N        BOOTID.UPNP.ORG: N in answers and NOTIFYs (none by default);
                  a restart counts it up
  configid=N      CONFIGID.UPNP.ORG: N in answers and NOTIFYs (none by default)
  repeat=N        send each answer N times (1-100, default 1) ...
  repeat_ms=N     ... N ms apart (1-60000, default 50)
  location=0|1    0: no LOCATION line in answers and NOTIFYs
  usn=0|1         0: no USN line
  maker=0|1       1: also NOTIFY ssdp:alive right after answering a search
                  (default 1 for models XQ7-AX, LX4-SER and Vimbrel)
  delay=0|1       0: answer at once instead of after a random 0..MX s
  fault=F[+F...]  SSDP: badutf8, huge, shortusn, noport, emptylocation
                  HTTP: slowhead (3 s before anything is sent), stall (headers
                  and half the body, then 30 s of silence), httperror (404),
                  brokenxml (cut inside a tag), endless (chunked body that
                  never ends, 4 KiB per 100 ms), hugebody (100 MiB document),
                  entitybomb (nested entities), redirect (302 to /real.xml),
                  redirectloop (302 to itself), redirectftp (302 to
                  ftp://<ip>/x), gzipbomb (gzip body of a few hundred KiB
                  that expands to the 100 MiB document), trickle (chunked
                  body that never ends, 32 bytes every 125 ms: 256 bytes/s);
                  one body fault and one redirect at most, and stall not
                  with endless or trickle
  description=0|1 0: no description server (connections are refused)
  description_path=PATH  path, with a query if any, at which the description
                  is served and that LOCATION names, default /description.xml;
                  e.g. /upnphost/udhisapi.dll?content=uuid:U (no spaces)
  redirect_to=URL the description path answers 302 to URL (another host,
                  loopback, anything); a request that carries an
                  Authorization header is logged as "http <ip> authorization
                  sent"
  crlf=0|1        1: the document has CR LF line ends and blank lines
  serve=plain|chunked|gzip
                  the document as it is (default), with Transfer-Encoding:
                  chunked in 97-byte pieces, or with Content-Encoding: gzip
                  whether the client offered it or not; not with faults
                  stall, endless, hugebody, gzipbomb or trickle
  connection=keepalive|close|close-after-body|close-mid-request
                  what follows a response: the connection stays open for
                  the next request (default); "Connection: close" and a
                  close; a close right after the body although keep-alive
                  was announced; or it stays open after the first
                  response, and the second request gets no answer: its
                  first 16 bytes are read and the connection is closed (the
                  rest unread, so the client may see a reset). An HTTP/1.0
                  request or "Connection: close" from the client always
                  ends the connection.
  friendly=TEXT   friendlyName, default "<model> <last number of the address>"
  manufacturer=TEXT  default "Sim Devices"
  presentation=abs|slash|noslash|space|missing|empty
                  presentationURL http://<ip>/, /index.html (default),
                  index.html, /index.html after a line break and spaces, no
                  element, or an empty element
  presentation_url=TEXT  presentationURL with any text
  version_element=TEXT   adds <version>TEXT</version> to the device
  ns=prefixed|default    prefixed: every element as u:name with xmlns:u
  password=TEXT   password a settings request must carry (default empty;
                  no commas; never printed)
  confirm=answer|notify|both|none
                  how accepted settings are confirmed: a unicast answer to
                  the sender (default), a NOTIFY ssdp:alive to the group,
                  the answer then the NOTIFY, or not at all
  confirm_delay_ms=N  wait N ms (0-60000, default 0) before confirming
  apply=0|1       1: once confirmed, the device moves to the settings it took,
                  as a unit does (see below); 0 (default): it only records
                  them
  apply_delay_ms=N  ... N ms (0-60000, default 0) after the confirmation
  dhcp_address=A.B.C.D[/N]
                  the address that settings with DHCP on give it (the lab
                  has no DHCP server), with prefix N or else the prefix of
                  the address it has; without this key such settings leave
                  its address as it is
  legacy=0|1|only 1: also answer the legacy discovery; only: answer nothing
                  else (no SSDP, no description server)
  legacy_reply=TEXT  legacy answer, default "GRENDAVIK <model> <ip>";
                  legacy_reply= sends an empty datagram
  legacy_repeat_ms=N  0 (default): answer each legacy request once; else
                  answer every N ms (1-60000) ...
  legacy_repeat_count=K  ... K times in all (1-1000, default 5)
  escapes=0|1     1: in the text values (uuid, model, fw, server, friendly,
                  manufacturer, presentation_url, version_element,
                  legacy_reply, description_path) \xNN is the byte NN and
                  \\ a backslash, so that a value can hold a comma, control
                  characters (refused otherwise) or bytes that are not UTF-8

Devices answer M-SEARCH for upnp:rootdevice, ssdp:all and uuid:<their uuid>,
and GET (or HEAD) of their description_path on their own address (with its
query, when it has one); /real.xml serves the same document. Responses
carry Content-Length or chunked framing (except where a fault ends the body
by closing). A kept-alive connection answers up to 100 requests and is
closed after 5 s without one, as is a new one that sends nothing.

An M-SEARCH with a line "MIPAS:<password>;<dhcp 0|1>;<ip>;<netmask>;<gateway>;"
gets no ordinary answers. The device whose uuid is exactly the uuid: of its
ST takes the settings when the password matches exactly (the password may
contain ';': the last four fields are the settings) and confirms them as
confirm= says; a wrong password or a malformed line gets no reply at all.
With apply=0 the device only records the settings; its address does not
change. With apply=1 it then moves: on the interface of this network
namespace that holds its address it adds the new one (the prefix from the
netmask, and the subnet's broadcast address) and removes the old one,
unless another device of this simulator still has it (the other addresses
of its subnet stay: promote_secondaries is on for that moment). It does so
over rtnetlink, which needs CAP_NET_ADMIN in the namespace. From then on it
answers searches, serves its description and sends its NOTIFYs from the new
address only, and names it in LOCATION (and in the default legacy_reply and
presentation=abs); it announces itself there at once with NOTIFY ssdp:alive
(repeat= times, repeat_ms apart), and commands name it by its new address.
Its uuid, friendlyName and serial number stay; the gateway is recorded, not
applied. While a device moves, the description servers of all devices
restart: connections open at that moment are closed. A netmask with holes,
or an address no unit would take (0.0.0.0/8, loopback, multicast and above,
the network or broadcast address of its subnet), or one where another
device serves its description on the same port, leaves the device where it
is.

A datagram "DISCOVER_GRENDAVIK_REQUEST <port>" to port 8008 (broadcast, or
unicast to a device's address) is answered by every legacy device it reaches,
by unicast from the device's own address to the request's source address
and port.

Commands on standard input (end of input does not stop the simulator):
  notify alive <ip|all>    notify byebye <ip|all>    quit
  settings <ip|all>        print the settings last taken over MIPAS
  restart <ip> <port> [friendly]
                           the device comes back serving its description on
                           <port> (and named <friendly>, one word), its
                           bootid counted up, and announces itself there
                           with NOTIFY ssdp:alive (repeat= times)
  flood <ip|all> <per_second> <seconds>
                           each device multicasts NOTIFY ssdp:alive
                           per_second times a second (1-100000) for seconds
                           (1-600), evenly paced; searches, HTTP and commands
                           are still served meanwhile; a new flood for a
                           device replaces its running one

Standard output, one line per event:
  ready <N> devices
  search <src_ip>:<src_port> st=<ST> len=<bytes> hex=<datagram in hex>
      (hex=<redacted> when the datagram mentions MIPAS: it may hold a password)
  answer <device_ip> -> <dst_ip>:<dst_port>
  notify <alive|byebye> <device_ip>   (not for flooded NOTIFYs)
  flood <device_ip> sent=<n>
      (when a flood ends, is replaced or the simulator stops; n counts the
      NOTIFYs actually sent)
  http <device_ip> <method> <path and query as sent> -> <status>
  mipas <device_ip> accepted dhcp=<0|1> ip=<ip> netmask=<mask> gateway=<gw>
  mipas <device_ip> refused
  settings <device_ip> dhcp=<0|1> ip=<ip> netmask=<mask> gateway=<gw>
  settings <device_ip> none
  moved <old_ip> <new_ip>
      (apply=1: the device has moved and is about to announce itself; the
      same address twice when the settings leave it where it was)
  stayed <device_ip> <reason>
      (apply=1: the settings could not be applied; the address stays)
  legacy-request <src_ip>:<src_port> len=<bytes> hex=<datagram in hex or, as
      above, <redacted>>
  legacy-answer <device_ip> -> <dst_ip>:<dst_port>

Exit status: 0 after quit, SIGTERM or SIGINT; 1 when start-up fails;
2 on bad options or device keys.
)";

int usageError(const std::string& message) {
    std::fprintf(stderr, "sondrik2-devsim: %s\nTry 'sondrik2-devsim --help' for usage.\n",
                 message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<devsim::DeviceConfig> devices;
    std::optional<uint64_t> seed;
    size_t http_threads = devsim::kDefaultHttpThreads;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Options take their value as the next argument or after '='.
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--device" && name != "--config" && name != "--seed" &&
            name != "--http-threads") {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
        if (!value) {
            if (i + 1 >= argc) return usageError(std::string(name) + " needs a value");
            value = argv[++i];
        }

        try {
            if (name == "--device") {
                devices.push_back(devsim::parseDeviceKeys(*value));
            } else if (name == "--config") {
                for (auto& dev : devsim::loadConfigFile(std::string(*value))) {
                    devices.push_back(std::move(dev));
                }
            } else {
                uint64_t n = 0;
                const char* end = value->data() + value->size();
                auto [ptr, ec] = std::from_chars(value->data(), end, n);
                const bool number = !value->empty() && ec == std::errc() && ptr == end;
                if (name == "--seed") {
                    if (!number) return usageError("--seed needs a non-negative integer");
                    seed = n;
                } else {
                    if (!number || n < 1 || n > devsim::kMaxHttpThreads) {
                        return usageError("--http-threads needs a number from 1 to " +
                                          std::to_string(devsim::kMaxHttpThreads));
                    }
                    http_threads = static_cast<size_t>(n);
                }
            }
        } catch (const devsim::ConfigError& e) {
            if (name == "--device") {
                return usageError("bad --device '" + devsim::redactKeys(*value) + "': " + e.what());
            }
            return usageError(e.what());
        }
    }

    if (!seed) seed = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();

    try {
        devsim::Simulator sim(std::move(devices), *seed, http_threads);
        sim.start();
        return sim.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sondrik2-devsim: %s\n", e.what());
        return 1;
    }
}
