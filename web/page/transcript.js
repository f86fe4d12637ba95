// transcript.js: the log for support behind Save log and Copy log: the last update's transcript
// in the format of pelmora-cli --trace, which the engine writes (serial/line_transcript.cpp) and
// hands over as each line is finished.
export class Transcript {
  constructor() {
    this.text = '';
  }

  // A new transcript: its header.
  start(text) {
    this.text = text;
  }

  add(text) {
    this.text += text;
  }

  save() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([this.text], { type: 'text/plain' }));
    link.download = `pelmora-web-log-${new Date().toISOString().replace(/[-:]/g, '').replace(/\..*/, '')}.txt`;
    link.click();
    URL.revokeObjectURL(link.href);
  }

  copy() {
    return navigator.clipboard.writeText(this.text);
  }
}
