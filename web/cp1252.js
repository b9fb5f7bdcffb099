// Windows-1252, the code page the programs speak: request fields are sent in
// it (as a scanner's page does) and every answer is read in it.

// Bytes 0x80 to 0x9F of Windows-1252 and the characters they stand for; the
// five holes of the code page keep their control characters.
const ALTOS = [
  0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d, 0x017e, 0x0178,
];
const BYTE_DE = new Map(ALTOS.map((codigo, i) => [codigo, 0x80 + i]));

// The byte of one character in Windows-1252; "?" for a character the code
// page cannot hold, as the programs themselves do.
export function byteCp1252(codigo) {
  if (codigo < 0x80 || (codigo >= 0xa0 && codigo <= 0xff)) {
    return codigo;
  }
  return BYTE_DE.get(codigo) ?? 0x3f;
}

// Form encoding of one text in Windows-1252: letters, digits and "*-._" as
// they are, blanks as "+", every other byte as "%XX".
export function codificarCampo(texto) {
  let salida = "";
  for (const caracter of String(texto)) {
    const b = byteCp1252(caracter.codePointAt(0));
    if ((b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5a) || (b >= 0x61 && b <= 0x7a) ||
        b === 0x2a || b === 0x2d || b === 0x2e || b === 0x5f) {
      salida += String.fromCharCode(b);
    } else if (b === 0x20) {
      salida += "+";
    } else {
      salida += "%" + b.toString(16).toUpperCase().padStart(2, "0");
    }
  }
  return salida;
}

// "a=1&b=2" from an object of fields, in Windows-1252.
export function codificarFormulario(campos) {
  return Object.entries(campos)
    .map(([nombre, valor]) => codificarCampo(nombre) + "=" + codificarCampo(valor))
    .join("&");
}

const decodificador = new TextDecoder("windows-1252");

export function decodificarCp1252(bytes) {
  return decodificador.decode(bytes);
}

// Texts in answers pass through the programs' clean-up, which writes "&" as
// "&amp;"; the pages show them as HTML would. Only character references are
// read: the text is never interpreted as markup.
const NOMBRADAS = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

export function textoVisible(texto) {
  return String(texto ?? "").replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (entera, ref) => {
    if (ref[0] === "#") {
      const codigo = ref[1] === "x" || ref[1] === "X" ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return codigo > 0 && codigo <= 0x10ffff ? String.fromCodePoint(codigo) : entera;
    }
    return NOMBRADAS[ref.toLowerCase()] ?? entera;
  });
}
