// The SOAP envelope, fault records and the runtime's fixed-name functions: no operation, no namespace.
