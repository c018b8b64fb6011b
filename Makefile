# The two commands: `make run` and `make test` (and `make build` beneath
# them). Each first installs what is missing, then lets CMake and Ninja
# rebuild only what changed, so a second run with nothing changed is quick.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: help deps system-deps build run test clean install uninstall package

# What each target is for; the shop's part in Portuguese, as the shop reads it.
help:
	@echo "Kestrova PDV: alvos do make"
	@echo ""
	@echo "Para a loja (leia o README.md):"
	@echo "  make build       instala o que falta (pacotes Debian e npm, como root) e compila em $(BUILD_DIR)/"
	@echo "  make install     instala o programa compilado para o usuário que roda o comando (sem root)"
	@echo "                   INSTALL_DIR=<pasta>  instala o programa nessa pasta"
	@echo "                   FORCE=1              instala mesmo que a versão instalada seja mais nova"
	@echo "  make uninstall   remove essa instalação; os dados da loja ficam"
	@echo "  make package     gera o pacote .deb em $(BUILD_DIR)/, para instalar com apt para todos os usuários"
	@echo ""
	@echo "For developers:"
	@echo "  make run         build and start the program, with the running user's data"
	@echo "  make test        build and run every suite (host, web, end-to-end, install) through CTest"
	@echo "  make deps        only install what is missing (Debian packages, npm modules)"
	@echo "  make clean       remove $(BUILD_DIR)/ and dist/"
	@echo "  make help        this list"

deps:
	@tools/install-deps.sh

# What CMake's configure step needs. The npm modules are a step of the build
# itself (cmake/web.cmake), so on a fresh clone npm ci runs beside the C++
# compile instead of before it.
system-deps:
	@tools/install-deps.sh system

$(BUILD_DIR)/build.ninja: | system-deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: system-deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

run: build
	@tools/run.sh $(BUILD_DIR)/kestrova-pdv

# Host (GoogleTest), web (Vitest, type check), lint and end-to-end suites,
# all through CTest. End-to-end tests hold a lock of their own, so running in
# parallel is safe. The program and the test programs build in one Ninja run,
# and the web and lint suites start as soon as the npm modules are in, while
# the C++ still compiles (tools/run-tests.sh).
test: system-deps $(BUILD_DIR)/build.ninja
	@tools/run-tests.sh $(BUILD_DIR) $(JOBS)

# Installing, for the user who runs it (no root): the program where updates
# can replace it, a menu entry with the icon and the kestrova-pdv command.
# INSTALL_DIR picks the program's folder; the default is under the user's
# data folder. `make uninstall` removes what the install put, never the data.
# An installed program newer than the build (it updates itself) is kept
# unless FORCE=1 asks to put the older one back.
# A build that root made (root alone installs the Debian packages) the user
# cannot update, so it is installed as it stands.
INSTALL_NEEDS := $(shell [ ! -e $(BUILD_DIR) ] || [ -w $(BUILD_DIR) ] && echo build)
install: $(INSTALL_NEEDS)
	@$(if $(INSTALL_NEEDS),,echo "$(BUILD_DIR)/ é de outro usuário: instalando o que já está compilado lá.")
	@FORCE="$(FORCE)" tools/install.sh $(BUILD_DIR) "$(INSTALL_DIR)"

uninstall:
	@tools/uninstall.sh "$(INSTALL_DIR)"

# The machine-wide install: a .deb in $(BUILD_DIR) for apt (updates then come
# with the package). Its version rises with each build that changed it, so
# apt takes a new package over an installed one.
package: build
	cd $(BUILD_DIR) && cpack
	@deb=$$(ls -t $(BUILD_DIR)/*.deb | head -1) && echo "Pacote feito: $$deb" && echo "Instale (como root) com: apt install ./$$deb"

clean:
	rm -rf $(BUILD_DIR) dist
