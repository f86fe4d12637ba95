// port_chooser.js: the port that the engine opens: one the user granted through Web Serial (or the
// simulated one), registered with the engine's serial lines under a name for the user to read.
export class PortChooser {
  constructor(serialLines, onChange) {
    this.serialLines = serialLines;
    this.onChange = onChange;
    this.port = null;
    this.name = '';
    this.simulated = false;
    this.onDisconnect = () => this.onChange('unplugged');
  }

  // The name that the engine opens; empty while no port is chosen.
  chosenName() {
    return this.name;
  }

  use(port, name, simulated, remark) {
    if (this.name) this.serialLines.unregister(this.name);
    // The event comes to the port itself, whether the engine holds it open or not.
    if (this.port) this.port.removeEventListener('disconnect', this.onDisconnect);
    port.addEventListener('disconnect', this.onDisconnect);
    this.port = port;
    this.name = name;
    this.simulated = simulated;
    this.serialLines.register(name, port);
    this.onChange(remark);
  }

  async choose() {
    try {
      this.useGranted(await navigator.serial.requestPort(), '');
    } catch (error) {
      // NotFoundError: the user closed the browser's chooser without picking a port.
      if (error.name !== 'NotFoundError') this.onChange(`the browser refused: ${error.message}`);
    }
  }

  // A port granted on an earlier visit is offered again without asking.
  async offerGranted() {
    const [port] = await navigator.serial.getPorts();
    if (port && !this.port) this.useGranted(port, 'granted on an earlier visit');
    navigator.serial.addEventListener('connect', (event) => {
      if (event.target === this.port || !this.port) this.useGranted(event.target, 'plugged in');
    });
  }

  useGranted(port, remark) {
    this.use(port, portName(port), false, remark);
  }
}

function hex4(n) {
  return n.toString(16).padStart(4, '0');
}

// USB ports by their vendor and product numbers, as the browser's chooser lists them.
function portName(port) {
  const info = port.getInfo();
  if (info.usbVendorId === undefined) return 'serial port';
  return `USB ${hex4(info.usbVendorId)}:${hex4(info.usbProductId)}`;
}
