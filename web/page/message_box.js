// message_box.js: the engine's message boxes as modal dialogs, answered as a message box would be.
const MB_TYPE_MASK = 0x0f;
const MB_YESNO = 0x04;
const CAPTION = 'ZR614 Firmware Update';
export const IDOK = 1;
export const IDYES = 6;
export const IDNO = 7;

// Shows text (its "\r\n" line breaks kept) with OK, or with Yes and No when the style asks for
// them; resolves to the answer. A question starts on No and Escape answers No, so that neither
// Enter alone nor a hasty Escape confirms a downgrade; Escape answers OK otherwise. A box about
// the simulated ZR614 says so in its caption.
export function showMessage(text, style, simulated = false) {
  const dialog = document.getElementById('message');
  const yesNo = (style & MB_TYPE_MASK) === MB_YESNO;
  const ok = document.getElementById('message-ok');
  const yes = document.getElementById('message-yes');
  const no = document.getElementById('message-no');
  document.getElementById('message-caption').textContent = simulated ? `${CAPTION} (simulated)` : CAPTION;
  document.getElementById('message-text').textContent = text.replace(/\r\n/g, '\n');
  ok.hidden = yesNo;
  yes.hidden = !yesNo;
  no.hidden = !yesNo;
  return new Promise((resolve) => {
    const answer = (id) => {
      ok.onclick = yes.onclick = no.onclick = dialog.oncancel = null;
      dialog.close();
      resolve(id);
    };
    ok.onclick = () => answer(IDOK);
    yes.onclick = () => answer(IDYES);
    no.onclick = () => answer(IDNO);
    dialog.oncancel = (event) => {
      event.preventDefault();
      answer(yesNo ? IDNO : IDOK);
    };
    dialog.showModal();
    (yesNo ? no : ok).focus();
  });
}

export function showAbout(firmwareVersion, imageSha256) {
  const dialog = document.getElementById('about-box');
  document.getElementById('about-firmware').textContent = `Firmware version ${firmwareVersion}, image SHA-256 ${imageSha256}`;
  document.getElementById('about-ok').onclick = () => dialog.close();
  dialog.showModal();
  document.getElementById('about-ok').focus();
}
