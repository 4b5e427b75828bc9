// The reading rules for a reply that the SOAP runtime does not apply by itself, checked on the reply's
// text after the runtime has read it.
#pragma once

#include <string>
#include <vector>

/// A record type of a service: its type name (without prefix) and its members in order.
struct SoapRecordShape {
    struct Member {
        const char* name;
        /// The member's record type, or null for a text, number or flag.
        const SoapRecordShape* record;
    };
    const char* typeName;
    std::vector<Member> members;
};

/// What the answer of one operation holds, and the types that its service module knows.
struct SoapReplyShape {
    /// The response element's one part.
    const char* partName;
    const SoapRecordShape* part;
    /// The module's types as the runtime names them ("xsd:int", "ConfigInfo", "ns:GetCurrentFirmware"),
    /// the prefix "xsd" standing for any year's XML Schema namespace and servicePrefix for serviceNamespace.
    std::vector<const char*> moduleTypes;
    const char* servicePrefix;
    const char* serviceNamespace;
};

/// The verdict on one reply.
struct SoapReplyCheck {
    /// 0, or the runtime's error code that the reply must end with.
    int error = 0;
    /// The reply's HTTP body again with every part and member name cut to its local name; empty when no
    /// name had a prefix, so that the runtime's reading stands.
    std::string localNames;
};

/// Returns the body of a received HTTP reply (header blocks of informational replies skipped, chunks
/// joined), or false when the text is no complete HTTP reply.
bool soapHttpBody(const std::string& received, std::string& body);

/// Judges a reply body that the runtime has read without error:
/// - a record part or member whose xsi:type (on it or on the element its href refers to) names another
///   type fails with the type error;
/// - a body-level element after the response that names none of the module's types by its xsi:type,
///   or else by its element name, and that no href refers to, fails with the tag mismatch;
/// - a part or member name with a namespace prefix is matched by its local name.
/// A body that is no well-formed XML gets no verdict: the runtime's reading stands.
SoapReplyCheck checkSoapReply(const std::string& body, const SoapReplyShape& shape);
