#include "network/webgrab.h"

#include "network/curlapi.h"
#include "platform/netpolicy.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr long kHttpOk = 200;

struct Transfer {
  const CurlApi* api;
  std::vector<uint8_t>* buffer;
  size_t limit;
  CURL* curl;
  bool fits = true;
  std::string headers;
  const std::atomic<bool>* cancel = nullptr;
};

// Called about once a second even while nothing arrives: a cancel ends the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->buffer->empty()) {
    // Growing a buffer of many megabytes step by step costs more than the transfer.
    curl_off_t length = -1;
    if (t->api->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      t->buffer->reserve(std::min(static_cast<size_t>(length), t->limit));
  }
  if (t->buffer->size() + n > t->limit) {
    t->fits = false;
    return 0;  // too large for the buffer: the transfer ends here
  }
  t->buffer->insert(t->buffer->end(), data, data + n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->headers.empty())
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kReceived);
  // The raw lines are kept for the record only (curl's own view judges the answer), up to the
  // most a head may have.
  constexpr auto kKept = static_cast<size_t>(qxms::kMaxHeadBytes + 1);
  t->headers.append(data, std::min(size * count, kKept - std::min(t->headers.size(), kKept)));
  return size * count;
}

// Every connect, the proxy's included, passes the egress policy first.
curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  if (address->family != AF_INET)
    return CURL_SOCKET_BAD;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
  if (!qxms::CheckEgress(ntohl(in->sin_addr.s_addr), ntohs(in->sin_port), "http connect"))
    return CURL_SOCKET_BAD;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kResolved, QByteArray(text));
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kConnecting);
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnCloseSocket(void*, curl_socket_t socket) {
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kClosing);
  const int result = ::close(socket);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kClosed);
  return result;
}

// The connection stands and the request goes next.
int OnConnected(void*, char*, char*, int, int) {
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kConnected);
  CWebGrabSession::OnStatusCallback(CWebGrabSession::kSending);
  return CURL_PREREQFUNC_OK;
}

// Only the end of the request's header is looked at: the request is out.
int OnDebug(CURL*, curl_infotype type, char*, size_t, void*) {
  if (type == CURLINFO_HEADER_OUT)
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kSent);
  return 0;
}

QByteArray Words(uint32_t first, uint32_t second) {
  QByteArray bytes(8, '\0');
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(first >> (8 * i));
    bytes[4 + i] = static_cast<char>(second >> (8 * i));
  }
  return bytes;
}

uint32_t WordAt(const QByteArray& bytes, int at) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return word;
}

// The scheme, host and port of an address; false when it does not parse.
bool Origin(const CurlApi& curl, const std::string& address, std::string& origin) {
  CURLU* url = curl.url();
  if (!url)
    return false;
  bool ok = curl.url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  ok = ok && curl.url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
       curl.url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
       curl.url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
  if (ok)
    origin = std::string(scheme) + "://" + host + ":" + port;
  curl.free(scheme);
  curl.free(host);
  curl.free(port);
  curl.url_cleanup(url);
  return ok;
}

// The host part of an address, for the trace.
QByteArray HostOf(const CurlApi& curl, const std::string& address) {
  QByteArray host;
  if (CURLU* url = curl.url()) {
    char* part = nullptr;
    if (curl.url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl.url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK)
      host = part;
    curl.free(part);
    curl.url_cleanup(url);
  }
  return host;
}

// How a transfer that curl ended with `result` failed.
CWebGrab::Result FailureOf(const CurlApi& c, CURL* curl, CURLcode result, bool fits) {
  if (!fits)
    return CWebGrab::kTooLarge;  // the body function ended it
  switch (result) {
  case CURLE_ABORTED_BY_CALLBACK: return CWebGrab::kCancelled;
  case CURLE_PARTIAL_FILE: return CWebGrab::kCut;
  case CURLE_OPERATION_TIMEDOUT: {
    // Before the connection stood, the server never answered; after, it sent too slowly.
    curl_off_t connected = 0;
    c.easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    return connected > 0 ? CWebGrab::kTooSlow : CWebGrab::kNoAnswer;
  }
  default: return CWebGrab::kFailed;
  }
}

// What curl read of the final answer of the last transfer on `curl`.
qxms::CurlAnswerView AnswerView(const CurlApi& c, CURL* curl) {
  qxms::CurlAnswerView view;
  long status = 0, version = 0, headBytes = 0;
  c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  c.easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
  c.easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headBytes);
  view.status = static_cast<int>(status);
  switch (version) {
  case CURL_HTTP_VERSION_1_0: view.version = "1.0"; break;
  case CURL_HTTP_VERSION_1_1: view.version = "1.1"; break;
  case CURL_HTTP_VERSION_2_0: view.version = "2"; break;
  case CURL_HTTP_VERSION_3: view.version = "3"; break;
  default: break;
  }
  view.headBytes = headBytes;
  // The final answer's own fields: not an interim answer's, not the trailers.
  for (const char* name : qxms::kJudgedFields) {
    curl_header* field = nullptr;
    const CURLHcode found = c.easy_header(curl, name, 0, CURLH_HEADER, -1, &field);
    if (found == CURLHE_NOT_BUILT_IN)
      view.fieldsKnown = false;
    if (found != CURLHE_OK)
      continue;
    QList<QByteArray>& values = view.fields[name];
    const size_t amount = field->amount;
    values << QByteArray(field->value);
    for (size_t i = 1; i < amount; ++i)
      if (c.easy_header(curl, name, i, CURLH_HEADER, -1, &field) == CURLHE_OK)
        values << QByteArray(field->value);
  }
  return view;
}

}  // namespace

QString CWebGrabSession::StatusText(unsigned long status, const QByteArray& information) {
  const QString name = QString::fromLatin1(information);
  switch (status) {
  case kResolving: return QStringLiteral("Resolving name for %1").arg(name);
  case kResolved: return QStringLiteral("Resolved name for %1").arg(name);
  case kConnecting: return QStringLiteral("Connecting to socket address ");
  case kConnected: return QStringLiteral("Connected to socket address");
  case kSending: return QStringLiteral("Sending request...");
  case kSent: return QStringLiteral("Request sent");
  case kReceiving:
  case kHandleClosing: return QString();
  case kReceived: return QStringLiteral("Response received");
  case kClosing: return QStringLiteral("Closing the connection to the server");
  case kClosed: return QStringLiteral("Connection to the server closed");
  case kHandleCreated: return QStringLiteral("");
  case kRequestComplete:
    if (information.size() == 8)
      return QString::asprintf("Request complete, dwResult = %8.8X, dwError = %8.8X", WordAt(information, 0),
                               WordAt(information, 4));
    return QStringLiteral("Request complete");
  default: return QString::asprintf("Unknown status: %d", static_cast<int>(status));
  }
}

void CWebGrabSession::OnStatusCallback(unsigned long status, const QByteArray& information) {
  const QString text = StatusText(status, information);
  if (!text.isNull())
    qDebug("CWebGrabSession::OnStatusCallback: %s\n", qPrintable(text));
}

CWebGrab::CWebGrab() = default;

CWebGrab::~CWebGrab() {
  if (m_pSession)
    LoadCurlApi()->easy_cleanup(static_cast<CURL*>(m_pSession));  // loaded when it was made
}

size_t CWebGrab::GetFile(const QString& address, std::vector<uint8_t>& buffer, size_t limit, const QString& agent) {
  m_strRawHeaders.clear();
  m_Head = {};
  m_nStatusCode = 0;
  m_strErrorText.clear();
  buffer.clear();
  const CurlApi* api = LoadCurlApi(&m_strErrorText);
  if (!api)
    return 0;
  const CurlApi& c = *api;
  if (!m_pSession) {
    m_pSession = c.easy_init();
    if (m_pSession)
      CWebGrabSession::OnStatusCallback(CWebGrabSession::kHandleCreated);
  }
  CURL* curl = static_cast<CURL*>(m_pSession);
  if (!curl)
    return 0;
  c.easy_reset(curl);

  std::string url = address.toStdString();
  std::string origin;
  if (!Origin(c, url, origin)) {
    m_strErrorText = QStringLiteral("not an http or https address");
    return 0;
  }
  Transfer transfer{api, &buffer, limit, curl, true, {}, m_pCancel};
  m_nResult = kDone;
  char error[CURL_ERROR_SIZE] = {};
  const std::string agentText = agent.toStdString();
  const std::string proxy =
      m_bUseProxy ? m_strProxyHost.toStdString() + ":" + std::to_string(m_nProxyPort) : std::string();
  // HTTP/1.1 and no content coding (curl then decodes none either): the body that arrives is
  // the file itself, and the answer is judged from curl's own view of it.
  struct HeaderList {
    const CurlApi& c;
    curl_slist* list;
    ~HeaderList() { c.slist_free_all(list); }
  } requestHeaders{c, c.slist_append(nullptr, "Accept-Encoding: identity")};
  c.easy_setopt(curl, CURLOPT_HTTPHEADER, requestHeaders.list);
  c.easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  c.easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // "" ignores the environment's proxies
  c.easy_setopt(curl, CURLOPT_USERAGENT, agentText.c_str());
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_nConnectSeconds);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_nLowSpeedBytes);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_nLowSpeedSeconds);
  c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  c.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (m_nTimeOut > 0)
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_nTimeOut));
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  c.easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  c.easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
  c.easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
  c.easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // for the debug function only
  c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  c.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  c.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  const auto start = std::chrono::steady_clock::now();
  long status = 0;
  for (int hop = 0;; ++hop) {
    buffer.clear();
    transfer.headers.clear();
    c.easy_setopt(curl, CURLOPT_URL, url.c_str());
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kResolving, HostOf(c, url));
    const CURLcode result = c.easy_perform(curl);
    CWebGrabSession::OnStatusCallback(CWebGrabSession::kRequestComplete,
                                      Words(result == CURLE_OK ? 1 : 0, static_cast<uint32_t>(result)));
    if (result != CURLE_OK) {
      m_nResult = FailureOf(c, curl, result, transfer.fits);
      m_strErrorText = m_nResult == kCancelled ? QStringLiteral("cancelled")
                                               : QString::fromUtf8(error[0] ? error : c.easy_strerror(result)).left(255);
      buffer.clear();
      return 0;
    }
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* next = nullptr;
    if (status < 300 || status > 399 || c.easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
      break;
    // A redirect is followed only on the same scheme, host and port.
    std::string nextOrigin;
    if (hop >= kMaxRedirects || !Origin(c, next, nextOrigin) || nextOrigin != origin)
      break;
    url = next;
  }
  m_nStatusCode = static_cast<int>(status);
  m_strRawHeaders = QString::fromLatin1(transfer.headers);
  m_Head = qxms::JudgeAnswer(AnswerView(c, curl));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m_dTransferRate = seconds > 0 ? static_cast<double>(buffer.size()) / 1024.0 / seconds
                                : static_cast<double>(buffer.size());
  if (!transfer.fits) {
    m_nResult = kTooLarge;
    buffer.clear();
    return 0;
  }
  // A 200 answer is taken only when it is plain (a head curl read, no coding, no refused
  // length) and whole: a body that ends where the connection closed may be cut
  // anywhere. Any other answer is the caller's to judge by its status, whatever its framing.
  if (status == kHttpOk) {
    const QString unplain = m_Head.Unplain();
    const QString unwhole = unplain.isEmpty() ? m_Head.Unwhole(static_cast<qint64>(buffer.size())) : QString();
    if (!unplain.isEmpty() || !unwhole.isEmpty()) {
      m_nResult = unplain.isEmpty() ? kCut : kRefused;
      m_strErrorText = unplain.isEmpty() ? unwhole : unplain;
      buffer.clear();
      return 0;
    }
  }
  return buffer.size();
}
