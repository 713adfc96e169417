# lumatra-cli alone, for batch jobs on a cluster: Debian 12 slim with the converter's packages
# (lumatra-cli and its private lumatra-velquin) and the libraries they depend on. Built from a
# folder that holds the two packages (see the README):
#   podman build -f Containerfile -t lumatra-cli:1.0 dist
FROM debian:12-slim
COPY lumatra-cli_*.deb lumatra-velquin_*.deb /tmp/packages/
RUN apt-get update \
 && apt-get install -y --no-install-recommends /tmp/packages/*.deb \
 && rm -rf /tmp/packages /var/lib/apt/lists/* \
 && lumatra-cli --version
ENTRYPOINT ["lumatra-cli"]
