#define _GNU_SOURCE /* mount, struct ifreq */
#include "stalled_resolver.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

static int LoopbackUp(void) {
  struct ifreq request;
  int fd = socket(AF_INET, SOCK_DGRAM, 0), ok;
  if (fd < 0) return 0;
  memset(&request, 0, sizeof request);
  strcpy(request.ifr_name, "lo");
  ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

/* Kept open for the life of the process: queries arrive and are never read. */
static int SilentDnsServer(void) {
  struct sockaddr_in address;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    return 0;
  }
  return 1;
}

/* Mounts a file holding text over target; the file itself is unlinked at once. */
static int MountOver(const char* target, const char* text) {
  char path[] = "/tmp/corvane-resolver-XXXXXX";
  int fd = mkstemp(path), ok;
  if (fd < 0) return 0;
  ok = write(fd, text, strlen(text)) == (ssize_t)strlen(text);
  close(fd);
  ok = ok && mount(path, target, "none", MS_BIND, NULL) == 0;
  unlink(path);
  return ok;
}

const char* StallNameResolution(void) {
  /* Mounts made from here on stay inside this mount namespace. */
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, NULL) != 0) return "no private mounts";
  if (!LoopbackUp()) return "cannot bring the loopback up";
  if (!SilentDnsServer()) return "cannot listen on 127.0.0.1:53";
  if (!MountOver("/etc/resolv.conf", "nameserver 127.0.0.1\n")) return "cannot replace resolv.conf";
  if (!MountOver("/etc/nsswitch.conf", "hosts: files dns\n")) return "cannot replace nsswitch.conf";
  return NULL;
}
