// SPDX-License-Identifier: MIT
#include "Settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// One known setting: its name, the value it holds before any source sets it, and the help line
// that usage() prints.
struct Known {
    const char *name;
    const char *fallback;
    const char *help;
};

// Every setting with its default. Secrets have no default.
const Known kSettings[] = {
    {"listen", "127.0.0.1:8787", "HOST:PORT to listen on"},
    {"data-dir", "",
     "folder for the database, signing key and mail (default $XDG_DATA_HOME/quillora-server)"},
    {"database", "", "sqlite:PATH or postgresql://... (default sqlite:DATA_DIR/quillora.db)"},
    {"config", "", "file of name = value lines"},
    {"signing-key", "", "token signing key, at least 32 characters (default: DATA_DIR/signing.key)"},
    {"threads", "64", "request worker threads"},
    {"sign-in-threads", "16", "threads for sign-in requests, which call Google or send mail"},
    {"outside-threads", "64", "threads for requests that call the language model or the speech vendors"},
    {"outside-calls-per-account", "4", "simultaneous rewriting and speech key requests of one account"},
    {"header-timeout-seconds", "5",
     "time allowed for a request's headers, and for an idle kept-alive connection"},
    {"body-timeout-seconds", "30", "time allowed for a request's body"},
    {"stop-timeout-seconds", "30",
     "time allowed after SIGTERM or SIGINT for the requests in flight to be answered"},
    {"connections-per-address", "100",
     "largest number of open connections from one client address (IPv6: per /64)"},
    {"trusted-proxies", "", "comma-separated addresses of reverse proxies whose X-Forwarded-For is believed"},
    {"database-connections", "16", "largest number of open database connections"},
    {"database-timeout-seconds", "10",
     "time a request may spend on the database in all: waiting for a connection, connecting to PostgreSQL "
     "and its statements"},
    {"tls-cert", "", "PEM certificate chain; with tls-key the server speaks HTTPS"},
    {"tls-key", "", "PEM private key"},
    {"smtp-url", "", "smtp://host:587 or smtps://host:465; without it mail is written to DATA_DIR/mail"},
    {"smtp-user", "", "SMTP user name"},
    {"smtp-password", "", "SMTP password"},
    {"smtp-from", "", "sender address of the sign-in mail, e.g. login@example.com (needed with smtp-url)"},
    {"google-client-ids", "", "comma-separated accepted Google OAuth client identifiers (the first is sent)"},
    {"google-client-secret", "", "Google OAuth client secret, when the client has one"},
    {"google-token-url", "https://oauth2.googleapis.com/token", "Google's token endpoint"},
    {"soniox-api-key", "", "Soniox master key; turns on Soniox"},
    {"soniox-api-url", "https://api.soniox.com", "Soniox REST base URL"},
    {"deepgram-api-key", "", "Deepgram master key; turns on Deepgram"},
    {"deepgram-api-url", "https://api.deepgram.com", "Deepgram REST base URL"},
    {"stt-default-provider", "", "soniox or deepgram (default: the first configured of the two)"},
    {"stt-token-lifetime-seconds", "300", "lifetime of issued speech keys, at least 60"},
    {"llm-url", "", "base URL of an OpenAI-compatible API (POST {url}/chat/completions); turns on rewriting"},
    {"llm-model", "", "model name sent to the language model"},
    {"llm-api-key", "", "bearer key of the language model"},
    {"llm-timeout-seconds", "45", "time allowed for one rewriting, below 65"},
    {"vendor-timeout-seconds", "10", "time allowed for Google and the speech vendors"},
    {"code-lifetime-seconds", "600", "lifetime of an e-mail sign-in code"},
    {"rate-window-seconds", "3600", "window of every request limit"},
    {"code-requests-per-address", "5", "e-mail code requests per address per window"},
    {"code-requests-per-client", "30", "e-mail code requests per client (IPv6: per /64) per window"},
    {"code-failures-per-address", "10",
     "wrong e-mail codes per address per day; from the sixth on each makes the next try wait longer"},
    {"auth-requests-per-client", "30", "Google sign-in requests per client (IPv6: per /64) per window"},
    {"stt-requests-per-account", "60", "speech key requests per account per window"},
    {"refine-requests-per-account", "600", "rewriting requests per account per window"},
    {"usage-reports-per-account", "1200", "word and telemetry reports per account per window"},
    {"session-idle-days", "180", "a session unused this long ends; at least 180"},
};

// Settings whose values must not be seen by other users of the machine.
const char *const kSecrets[] = {"signing-key",    "smtp-password",    "google-client-secret",
                                "soniox-api-key", "deepgram-api-key", "llm-api-key"};

// Decides whether a value draws a warning on the command line or is refused in a file that others
// may read; an empty value never does.
bool secret(const std::string &name, const std::string &value) {
    if (value.empty())
        return false;
    // A database URL is secret when it carries a password: user:password@ or password=.
    if (name == "database") {
        const auto scheme = value.find("://");
        const auto at = value.find('@');
        const auto colon = scheme == std::string::npos ? std::string::npos : value.find(':', scheme + 3);
        return value.find("password=") != std::string::npos ||
               (at != std::string::npos && colon < at && value.find('/', scheme + 3) > at);
    }
    // Every name other than database is secret only when it is listed in kSecrets.
    return std::find(std::begin(kSecrets), std::end(kSecrets), name) != std::end(kSecrets);
}

// Linear search of kSettings; nullptr marks a name that no source may set.
const Known *find(const std::string &name) {
    for (const Known &known : kSettings) {
        if (name == known.name)
            return &known;
    }
    return nullptr;
}

// Example: stop-timeout-seconds becomes QUILLORA_SERVER_STOP_TIMEOUT_SECONDS.
std::string environmentName(const std::string &name) {
    std::string env = "QUILLORA_SERVER_";
    for (const char c : name)
        env.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return env;
}

// Strips spaces, tabs and line ends from both sides; a string made only of these becomes empty.
std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// Layers the sources by writing them in rising priority onto the same map: defaults, then the
// config file, then the environment, then the command line, each later write replacing an earlier
// one.
Settings Settings::load(const std::vector<std::string> &arguments) {
    std::map<std::string, std::string> commandLine;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Every argument must be a --name; the word after a bare --name is taken as its value
        // whatever it looks like, so --listen --threads sets listen to "--threads".
        if (argument.rfind("--", 0) != 0)
            throw std::invalid_argument("unexpected argument " + argument);
        std::string name = argument.substr(2);
        std::string value;
        // --name=value splits at the first '=', so --database=x?password=y keeps the rest as the
        // value, and --name= sets an empty value. A name given twice keeps its last value.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw std::invalid_argument("--" + name + " needs a value");
        }
        if (!find(name))
            throw std::invalid_argument("unknown setting --" + name);
        commandLine[name] = value;
    }

    // Defaults are stored for every known name first, so text() finds each one and has() is false
    // for those whose default is empty.
    Settings settings;
    for (const Known &known : kSettings)
        settings.m_values[known.name] = known.fallback;
    std::map<std::string, std::string> environment;
    for (const Known &known : kSettings) {
        // Only known names are looked up, so other QUILLORA_SERVER_ variables are ignored rather
        // than rejected.
        if (const char *value = std::getenv(environmentName(known.name).c_str()))
            environment[known.name] = value;
    }
    // The config file's path is itself a setting, taken only from the command line or the
    // environment; a config line inside the file is stored but opens no further file.
    const auto configPath = commandLine.count("config")   ? commandLine["config"]
                            : environment.count("config") ? environment["config"]
                                                          : std::string();
    if (!configPath.empty())
        settings.readFile(configPath);
    // Environment values are applied after the file, so they override it.
    for (const auto &[name, value] : environment)
        settings.set(name, value, environmentName(name));
    for (const auto &[name, value] : commandLine) {
        // A secret on the command line only draws a warning; it is still applied.
        if (secret(name, value))
            std::cerr << "warning: --" << name
                      << " on the command line can be read by other users; give it in "
                      << "the config file or as " << environmentName(name) << std::endl;
        settings.set(name, value, "--" + name);
    }
    return settings;
}

// Refuses the whole file when group or others may write it, and refuses a secret line when group
// or others may read it; a readable file without secrets is accepted.
void Settings::readFile(const std::string &path) {
    std::ifstream file(path);
    struct stat info {};
    // The mode comes from stat on the same path after it is opened; a failure of either is
    // reported as an unreadable file.
    if (!file || stat(path.c_str(), &info) != 0)
        throw std::invalid_argument("cannot read the config file " + path);
    // Whoever may change the file may send the server's mail, sign-ins and rewrites elsewhere.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::invalid_argument("other users may change the config file " + path + " (chmod go-w " +
                                    path + ")");
    const bool othersRead = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
    std::string line;
    int number = 0;
    // number counts every line, blank and comment lines too, so origin names the line as an editor
    // shows it.
    while (std::getline(file, line)) {
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        const auto equals = content.find('=');
        const std::string origin = path + ":" + std::to_string(number);
        if (equals == std::string::npos)
            throw std::invalid_argument(origin + ": expected name = value");
        const std::string name = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        // Checked line by line before set(), so the error names the offending line.
        if (othersRead && secret(name, value)) {
            std::string message = origin;
            message.append(": ").append(name).append(" is a secret, but other users may read ").append(path);
            message.append(" (chmod 600 ").append(path).append(")");
            throw std::invalid_argument(message);
        }
        set(name, value, origin);
    }
}

// Reached by every source; an unknown name fails with its origin, such as path:12 or --name.
void Settings::set(const std::string &name, const std::string &value, const std::string &origin) {
    if (!find(name))
        throw std::invalid_argument(origin + ": unknown setting " + name);
    m_values[name] = value;
}

// Throws logic_error rather than invalid_argument: load() stores every known name, so a miss means
// that a name outside kSettings was asked for.
std::string Settings::text(const std::string &name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end())
        throw std::logic_error("unknown setting " + name);
    return it->second;
}

// The whole value must be a number within minimum..maximum inclusive: "12abc" parses 2 of 5
// characters and fails, and an empty value or one beyond int64 makes stoll throw and fails; stoll
// skips leading whitespace, so " 12" is accepted.
std::int64_t Settings::integer(const std::string &name, std::int64_t minimum, std::int64_t maximum) const {
    const std::string value = text(name);
    std::size_t used = 0;
    std::int64_t number = 0;
    try {
        number = std::stoll(value, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != value.size() || number < minimum || number > maximum)
        throw std::invalid_argument(name + " must be a whole number from " + std::to_string(minimum) +
                                    " to " + std::to_string(maximum));
    return number;
}

// Splits at commas, trims each item and drops empty ones: "a, ,b," gives a and b, and an empty
// value gives no items.
std::vector<std::string> Settings::list(const std::string &name) const {
    std::vector<std::string> items;
    const std::string value = text(name);
    std::size_t start = 0;
    // start <= size lets the text after the last comma be read; comma is clamped to size when no
    // comma is left.
    while (start <= value.size()) {
        const auto comma = std::min(value.find(',', start), value.size());
        if (std::string item = trimmed(value.substr(start, comma - start)); !item.empty())
            items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// Lists each setting with its help and, when it has one, its default in brackets, then tells where
// secrets belong.
std::string Settings::usage() {
    std::string text = "usage: quillora-server [--name value]...\nSettings (also QUILLORA_SERVER_NAME or "
                       "name = value in the config file):\n";
    for (const Known &known : kSettings) {
        text += "  --" + std::string(known.name) + "  " + known.help;
        if (*known.fallback)
            text += " [" + std::string(known.fallback) + "]";
        text += "\n";
    }
    text += "\nSecrets (";
    for (const char *name : kSecrets)
        text += std::string(name) + ", ";
    text +=
        "a database password) go in the config file,\nreadable by the server's user only (chmod 600; the "
        "server refuses a config file with secrets\nthat others may read), or in the environment: other "
        "users of this machine can read the command line.\nThe server refuses a config file that others may "
        "change.\n";
    return text;
}
