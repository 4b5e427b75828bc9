/*
 * Checks a SOAP reply body against the expected shape of one operation's answer, after the runtime
 * has already read that body. soapHttpBody first strips the HTTP header blocks, skipping
 * informational replies, and joins a chunked body. checkSoapReply parses the body with tinyxml2,
 * finds the Body child of the root element and hands it to a ReplyWalk. The walk first indexes the
 * Body's id-carrying children and every "#" href anywhere in the body. It then checks the
 * response's part and record members, following their href chains, and checks each body-level
 * element after the response against the module's types. Prefixed part and member names are
 * renamed in place, and the document is printed again only when a rename happened and no error was
 * found.
 */
#include "SoapReplyRules.h"

#include <zmplatform/ascii.h>

#include <stdsoap2.h>

#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <set>

using tinyxml2::XMLAttribute;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

/// How many references one value may pass through before it counts as none.
constexpr int kMaxReferenceHops = 8;
/// Records nest no deeper than this in either service.
constexpr int kMaxRecordDepth = 8;

// Lower-cases ASCII letters in a copy so that header names compare without regard to case;
// "Content-Length: 12" becomes "content-length: 12".
std::string lowered(std::string text)
{
    for (char& c : text)
        c = zmplatform::asciiLower(c);
    return text;
}

/// Takes one line (without its CR LF or LF) from text at pos; false when no line end follows.
bool takeLine(const std::string& text, size_t& pos, std::string& line)
{
    // With no LF after pos the result is false and pos is left unchanged, so an unterminated last
    // line is never taken.
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        return false;
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    pos = end + 1;
    return true;
}

// Decodes a chunked body from pos: each round reads a hex size line, appends that many bytes, then
// consumes the line end that follows them. Success comes only from the zero-size chunk, and any
// trailer after it is not read; "5\r\nhello\r\n0\r\n\r\n" gives "hello".
bool joinChunks(const std::string& text, size_t pos, std::string& body)
{
    body.clear();
    std::string line;
    for (;;) {
        if (!takeLine(text, pos, line))
            return false;
        char* end = nullptr;
        // strtoull stops at the first non-hex character, so "1a;ext" reads as 26; a line that does
        // not start with a hex digit fails.
        const unsigned long long size = std::strtoull(line.c_str(), &end, 16);
        if (end == line.c_str())
            return false;
        if (size == 0)
            return true;
        // Compared with the bytes that remain rather than pos + size, so a huge size cannot
        // overflow; a chunk cut short by the end of the text fails.
        if (size > text.size() - pos)
            return false;
        body.append(text, pos, size);
        pos += size;
        // The line end after the chunk data is consumed without checking that it is empty.
        if (!takeLine(text, pos, line))
            return false;
    }
}

// The text before the first colon, or empty when there is none: "ns:Get" gives "ns" and "Get"
// gives "".
std::string prefixOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, colon - name) : std::string();
}

// Points into name itself, just past the first colon.
const char* localOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

/// The namespace that prefix ("" for the default) stands for at element, or null when undeclared.
const char* namespaceOf(const XMLElement* element, const std::string& prefix)
{
    // Climbs from the element through its ancestors, so the nearest declaration wins; the climb
    // ends with null at the document node.
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (const tinyxml2::XMLNode* node = element; node; node = node->Parent()) {
        if (const XMLElement* e = node->ToElement()) {
            if (const char* ns = e->Attribute(declaration.c_str()))
                return ns;
        }
    }
    return nullptr;
}

/// True for the XML Schema namespace (leaf "XMLSchema") or its instance namespace of any year.
bool isSchemaNamespace(const char* ns, const char* leaf)
{
    // Only namespaces that begin with the W3C root count; the text after the last slash must then
    // equal leaf exactly. The root itself contains slashes, so strrchr cannot return null here.
    static const char kW3[] = "http://www.w3.org/";
    if (!ns || std::strncmp(ns, kW3, sizeof kW3 - 1) != 0)
        return false;
    const char* slash = std::strrchr(ns, '/');
    return std::strcmp(slash + 1, leaf) == 0;
}

// Accepts only the SOAP 1.1 and SOAP 1.2 envelope namespaces.
bool isEnvelopeNamespace(const char* ns)
{
    return ns && (std::strcmp(ns, "http://schemas.xmlsoap.org/soap/envelope/") == 0 ||
                  std::strcmp(ns, "http://www.w3.org/2003/05/soap-envelope") == 0);
}

/// The element's xsi:type, or null.
const char* xsiType(const XMLElement* element)
{
    // Only a prefixed attribute with the local name "type" counts, and only when its prefix
    // resolves to the schema-instance namespace; an unprefixed "type" is ignored, and the first
    // match wins.
    for (const XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        if (std::strcmp(localOf(a->Name()), "type") == 0 && std::strchr(a->Name(), ':') &&
            isSchemaNamespace(namespaceOf(element, prefixOf(a->Name())), "XMLSchema-instance"))
            return a->Value();
    }
    return nullptr;
}

/// True when the element's name (a member or part name) is name, by its local name, outside the envelope.
bool isMember(const XMLElement* element, const char* name)
{
    // An unprefixed name always counts. A prefixed name counts unless its prefix maps to an
    // envelope namespace, and an undeclared prefix also counts.
    if (std::strcmp(localOf(element->Name()), name) != 0)
        return false;
    const std::string prefix = prefixOf(element->Name());
    return prefix.empty() || !isEnvelopeNamespace(namespaceOf(element, prefix));
}

// Holds the state for checking one reply: the id index, the set of referenced ids and the result
// flags. It is built on the Body element and check is then called on the response. Only a
// reference to the shape is kept, so the shape must outlive the walk.
class ReplyWalk {
public:
    ReplyWalk(const SoapReplyShape& shape, XMLElement* body) : shape_(shape)
    {
        // Only direct children of Body are indexed, because these are the elements an href can
        // reach; with a duplicate id, emplace keeps the first element.
        for (XMLElement* e = body->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (const char* id = e->Attribute("id"))
                independents_.emplace(id, e);
        }
        // References are gathered before any check, so a trailing element that a later sibling
        // refers to is still exempt.
        collectReferences(body);
    }

    /// The rules on the response element and what follows it; returns the runtime's error code or 0.
    int check(XMLElement* response)
    {
        // Every child with the part name is renamed to its local name, but only the first is
        // checked as a record; the loop stops once an error is set.
        for (XMLElement* e = response->FirstChildElement(); e && !error_; e = e->NextSiblingElement()) {
            if (!isMember(e, shape_.partName))
                continue;
            localName(e);
            if (!partSeen_) {
                partSeen_ = true;
                record(e, *shape_.part, 0);
            }
        }
        // Body-level elements after the response that some href refers to are values of the
        // response and are skipped. Every other such element must name a module type; an
        // unreferenced <ns:ConfigInfo/> must match "ConfigInfo" or "ns:ConfigInfo".
        for (XMLElement* e = response->NextSiblingElement(); e && !error_; e = e->NextSiblingElement()) {
            const char* id = e->Attribute("id");
            if (id && referenced_.count(id))
                continue;
            const char* named = xsiType(e);
            // A missing or empty xsi:type falls back to the element's own name.
            if (!named || !*named)
                named = e->Name();
            if (!namesModuleType(e, named))
                error_ = SOAP_TAG_MISMATCH;
        }
        return error_;
    }

    bool renamed() const { return renamed_; }

private:
    // Walks depth-first with an explicit stack, so deep nesting cannot exhaust the call stack;
    // each id is stored without its leading '#'.
    void collectReferences(const XMLElement* root)
    {
        std::vector<const XMLElement*> pending{root};
        while (!pending.empty()) {
            const XMLElement* e = pending.back();
            pending.pop_back();
            const char* href = e->Attribute("href");
            if (href && href[0] == '#')
                referenced_.insert(href + 1);
            for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
                pending.push_back(c);
        }
    }

    // Resolves "#id" to an indexed Body child; any other href, or an id that is not indexed, gives
    // null.
    XMLElement* referencedBy(const XMLElement* element)
    {
        const char* href = element->Attribute("href");
        if (!href || href[0] != '#')
            return nullptr;
        auto it = independents_.find(href + 1);
        return it == independents_.end() ? nullptr : it->second;
    }

    // Changes the parsed document itself; renamed_ tells checkSoapReply to print the document
    // again.
    void localName(XMLElement* element)
    {
        if (std::strchr(element->Name(), ':')) {
            element->SetName(std::string(localOf(element->Name())).c_str());
            renamed_ = true;
        }
    }

    void record(XMLElement* element, const SoapRecordShape& type, int depth)
    {
        // A record nested deeper than the limit is accepted without checks.
        if (depth > kMaxRecordDepth)
            return;
        // The value is the element itself or, through references, the last element they lead to.
        XMLElement* value = element;
        // Each element on the chain, starting with the element itself, must have no xsi:type or
        // one whose local name equals typeName. For example, href="#1" leading to an element with
        // xsi:type "ns:ConfigInfo" passes for ConfigInfo. At most eight hops are followed, so a
        // cycle ends and the last element reached is taken as the value.
        for (int hop = 0; value; ++hop) {
            const char* named = xsiType(value);
            if (named && std::strcmp(localOf(named), type.typeName) != 0) {
                error_ = SOAP_TYPE;
                return;
            }
            XMLElement* next = hop < kMaxReferenceHops ? referencedBy(value) : nullptr;
            if (!next)
                break;
            value = next;
        }
        // Members are looked up by name among the value's children, in member order. Every match
        // is renamed, but only the first match of a record member is checked one level deeper; a
        // missing member is not an error.
        for (const SoapRecordShape::Member& m : type.members) {
            bool taken = false;
            for (XMLElement* e = value->FirstChildElement(); e && !error_; e = e->NextSiblingElement()) {
                if (!isMember(e, m.name))
                    continue;
                localName(e);
                if (m.record && !taken)
                    record(e, *m.record, depth + 1);
                taken = true;
            }
        }
    }

    // Matches on the local name first. An unprefixed module type accepts any prefix; "x:int"
    // matches "xsd:int" only when x resolves to a schema namespace. Any other prefix in
    // moduleTypes must equal servicePrefix and resolve to serviceNamespace.
    bool namesModuleType(const XMLElement* element, const char* name) const
    {
        const std::string prefix = prefixOf(name);
        for (const char* type : shape_.moduleTypes) {
            if (std::strcmp(localOf(type), localOf(name)) != 0)
                continue;
            const std::string typePrefix = prefixOf(type);
            if (typePrefix.empty())
                return true;
            const char* ns = namespaceOf(element, prefix);
            if (typePrefix == "xsd" ? isSchemaNamespace(ns, "XMLSchema")
                                    : typePrefix == shape_.servicePrefix && ns &&
                                          std::strcmp(ns, shape_.serviceNamespace) == 0)
                return true;
        }
        return false;
    }

    const SoapReplyShape& shape_;
    // Maps an id to the Body-level element that carries it.
    std::map<std::string, XMLElement*> independents_;
    std::set<std::string> referenced_;
    bool partSeen_ = false;
    bool renamed_ = false;
    // The first error code set here stops both loops in check.
    int error_ = 0;
};

} // namespace

// Each block must begin with a status line starting "HTTP/". A status code starting with '1', as
// in "HTTP/1.1 100 Continue", skips that block, and the next block must follow directly.
bool soapHttpBody(const std::string& received, std::string& body)
{
    size_t pos = 0;
    std::string line;
    for (;;) {
        if (!takeLine(received, pos, line) || line.compare(0, 5, "HTTP/") != 0)
            return false;
        const size_t space = line.find(' ');
        const bool informational = space != std::string::npos && line.compare(space + 1, 1, "1") == 0;
        bool chunked = false;
        long long length = -1;
        while (takeLine(received, pos, line) && !line.empty()) {
            const std::string header = lowered(line);
            // Chunked encoding wins over Content-Length in either header order; when
            // Content-Length appears more than once, the last one is used.
            if (header.rfind("transfer-encoding:", 0) == 0 && header.find("chunked") != std::string::npos)
                chunked = true;
            else if (header.rfind("content-length:", 0) == 0)
                length = std::strtoll(header.c_str() + 15, nullptr, 10);
        }
        // The text ran out before the empty line that ends the headers.
        if (!line.empty())
            return false;
        if (informational)
            continue;
        if (chunked)
            return joinChunks(received, pos, body);
        body = received.substr(pos);
        // The body is cut only when more bytes arrived than announced: a length of 10 with 14
        // bytes received keeps 10, while a shorter body is kept as it is.
        if (length >= 0 && static_cast<unsigned long long>(length) < body.size())
            body.resize(static_cast<size_t>(length));
        return true;
    }
}

SoapReplyCheck checkSoapReply(const std::string& body, const SoapReplyShape& shape)
{
    // The default verdict, error 0 and no text, leaves the runtime's reading in place.
    SoapReplyCheck verdict;
    // Entities stay as written, so that a text printed again reads as the runtime read it.
    XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS)
        return verdict;
    XMLElement* envelope = document.RootElement();
    XMLElement* soapBody = nullptr;
    // Takes the first child whose local name is "Body", whatever its prefix or namespace.
    for (XMLElement* e = envelope ? envelope->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
        if (std::strcmp(localOf(e->Name()), "Body") == 0) {
            soapBody = e;
            break;
        }
    }
    XMLElement* response = soapBody ? soapBody->FirstChildElement() : nullptr;
    if (!response)
        return verdict;
    // Built on soapBody so that the id index covers every Body-level element, the response
    // included.
    ReplyWalk walk(shape, soapBody);
    verdict.error = walk.check(response);
    if (!verdict.error && walk.renamed()) {
        tinyxml2::XMLPrinter printer(nullptr, true);
        document.Print(&printer);
        // CStrSize counts the terminating zero, hence the minus one.
        verdict.localNames.assign(printer.CStr(), printer.CStrSize() - 1);
    }
    return verdict;
}
