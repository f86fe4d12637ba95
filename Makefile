# Makefile: the project's entry points; each target is a script in tools/.
.PHONY: all arm64 armhf test demo usb-demo bench windows web web-serve fuzz dist check-reproducible clean

all:
	tools/build.sh release

arm64:
	tools/cross.sh arm64

armhf:
	tools/cross.sh armhf

test:
	tools/test.sh

demo:
	tools/demo.sh

# ARCH=arm64: the arm64 guest, with the arm64 package.
usb-demo:
	USB_GUEST_ARCH=$(ARCH) tools/usb-demo.sh

bench:
	tools/bench.sh

windows:
	tools/windows.sh

web:
	tools/build-web.sh

web-serve: web
	tools/serve-web.sh

fuzz:
	tools/fuzz.sh $(SECONDS)

dist:
	tools/dist.sh

check-reproducible:
	tools/check-reproducible.sh

clean:
	rm -rf build dist
