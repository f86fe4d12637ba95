# Makefile: the project's entry points; each target is a script in tools/.
.PHONY: all test demo bench windows fuzz clean

all:
	tools/build.sh release

test:
	tools/test.sh

demo:
	tools/demo.sh

bench:
	tools/bench.sh

windows:
	tools/windows.sh

fuzz:
	tools/fuzz.sh $(SECONDS)

clean:
	rm -rf build
