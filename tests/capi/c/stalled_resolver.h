/* Makes every host name lookup of this process wait on a DNS server that never answers. */
#ifndef CORVANE_TESTS_CAPI_STALLED_RESOLVER_H
#define CORVANE_TESTS_CAPI_STALLED_RESOLVER_H

/* Needs to run as root of fresh user, network and mount namespaces (unshare -rnm): brings the
 * loopback up, listens for DNS on 127.0.0.1 without ever answering, and mounts a resolver
 * configuration over the system's that asks only there (/etc/hosts is still read first). NULL on
 * success; else why it cannot, and nothing has changed that matters. */
const char* StallNameResolution(void);

#endif
