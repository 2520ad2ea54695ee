# Sourced: debian_mirror prints the Debian mirror this machine's own package
# sources name (the security suite left out), for debootstrap.
debian_mirror() {
  local uri
  uri=$(grep -hoP '^URIs:\s*\K\S+' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -1 || true)
  [ -n "$uri" ] || uri=$(grep -hoP '^deb\s+(\[[^]]*\]\s+)?\K\S+' /etc/apt/sources.list 2>/dev/null | grep -v security | head -1 || true)
  echo "${uri:?no Debian mirror among the package sources}"
}
