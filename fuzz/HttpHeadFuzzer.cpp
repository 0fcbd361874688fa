// A request's head, whole and in pieces of any size: the scanner stops at the
// same byte however the bytes come, having looked at each once, and what it
// ends parses (or not) with every field in the forms the board relies on.
#include "FuzzRequire.h"

#include "board/Authority.h"
#include "board/HeadScanner.h"
#include "board/HttpHead.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace ardenza::board;
using ardenza::fuzz::require;

namespace {

HeadScanner::Outcome scanInPieces(const QByteArray& bytes, qsizetype piece, HeadScanner& scanner)
{
    QByteArray read;
    HeadScanner::Outcome outcome = HeadScanner::Outcome::Incomplete;
    for (qsizetype at = 0; at < bytes.size() && outcome == HeadScanner::Outcome::Incomplete; at += piece) {
        read += bytes.mid(at, piece);
        outcome = scanner.scan(read);
    }
    return outcome;
}

void checkHead(const HttpHead& head)
{
    require(head.target.startsWith('/'), "a target in origin form");
    require(!head.isHttp11() || head.authority.has_value(), "an HTTP/1.1 head names its host");
    require(head.minorVersion >= 0 && head.minorVersion <= 9, "a minor version of one digit");
    for (const auto& [name, value] : head.fields) {
        require(name == name.toLower(), "field names in lower case");
        require(value == value.trimmed(), "field values trimmed");
        require(!value.contains('\r') && !value.contains('\n'), "no line end in a value");
    }
    head.url();
    head.announcesBody();
    head.asksForWebSocket();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const qsizetype piece = 1 + input.ConsumeIntegralInRange<qsizetype>(0, 63);
    const QByteArray bytes = ardenza::fuzz::bytesOf(input.ConsumeRemainingBytesAsString());

    HeadScanner whole;
    HeadScanner pieces;
    const HeadScanner::Outcome outcome = whole.scan(bytes);
    require(scanInPieces(bytes, piece, pieces) == outcome, "the same outcome in pieces as whole");
    require(pieces.searched() == whole.searched(), "each byte looked at once");
    require(whole.searched() <= bytes.size(), "no byte looked at beyond those read");
    if (outcome == HeadScanner::Outcome::Ended) {
        require(pieces.headSize() == whole.headSize(), "the head ends at the same byte");
        require(bytes.left(whole.headSize()).endsWith("\r\n\r\n"), "a head ends with its blank line");
        if (const std::optional<HttpHead> head = HttpHead::parse(bytes.left(whole.headSize() - 4)))
            checkHead(*head);
    }
    // The bytes as a Host and as an Origin.
    if (const std::optional<Authority> authority = Authority::parse(bytes)) {
        require(authority->host == authority->host.toLower(), "a host in lower case");
        require(!authority->host.isEmpty(), "a host is named");
        authority->isLoopback();
    }
    Authority::ofOrigin(bytes);
    return 0;
}
