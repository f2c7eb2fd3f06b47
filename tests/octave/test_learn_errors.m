function test_learn_errors
% Bad images, files, folders and options are refused by the core with the
% documented identifier and a message that names the option, the file or
% the image at fault: empty and tiny images, NaN pixels, files that are not
% images, truncated, or whose PNG header claims 20000 x 20000 pixels (refused
% before any pixel memory is had), and options out of range, not whole or
% not numbers. learnTemplate() asks for images.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
emptyFolder = fullfile(folder, 'empty');
mkdir(emptyFolder);
notImage = writeBytes(fullfile(folder, 'notes.png'), uint8(sprintf('not a picture\n')));
good = fullfile(folder, 'good.png');
state = rand('state');
rand('state', 1);
imwrite(uint8(255 * rand(64, 64)), good);
rand('state', state);
bytes = readBytes(good);
truncated = writeBytes(fullfile(folder, 'truncated.png'), bytes(1:floor(end / 2)));
huge = writeBytes(fullfile(folder, 'huge.png'), pngHeader(20000, 20000));
missing = fullfile(folder, 'missing.png');
image = {ones(40, 40)};
I = 'learnTemplate:badImage';
O = 'learnTemplate:badOption';
% arguments of learnTemplate, identifier, text the message must hold
cases = {
  {{}},                                  'learnTemplate:noImages',       'no images'
  {emptyFolder},                         'learnTemplate:noImages',       emptyFolder
  {missing},                             'learnTemplate:unreadableFile', missing
  {{image{1}, notImage}},                'learnTemplate:unreadableFile', notImage
  {{truncated}},                         'learnTemplate:unreadableFile', truncated
  {{emptyFolder}},                       'learnTemplate:unreadableFile', emptyFolder
  {{huge}},                              I, huge
  {42},                                  'learnTemplate:badInput',       'cell'
  {{zeros(0, 0)}},                       I, 'image 1'
  {{ones(1, 1)}},                        I, 'image 1'
  {{ones(1, 20)}},                       I, 'image 1'
  {{ones(5), [0 NaN; 1 1]}},             I, 'image 2'
  {{ones(5), ones(5), [0 Inf; 1 1]}},    I, 'image 3'
  {{ones(20, 20, 2)}},                   I, 'image 1'
  {{ones(4, 4, 3, 2)}},                  I, 'image 1'
  {{ones(20) * 1i}},                     I, 'image 1'
  {{struct('a', 1)}},                    I, 'image 1'
  {{{ones(5)}}},                         I, 'image 1'
  {{false(8193, 8192)}},                 I, 'image 1'
  {image, 'numOrient'},                  O, 'numOrient'
  {image, 5, 3},                         O, 'option names'
  {image, struct('bogus', 1)},           O, 'bogus'
  {image, 'bogus', 1},                   O, 'bogus'
  {image, [struct('numOrient', 8), struct('numOrient', 8)]}, O, 'scalar struct'
  {image, 'halfSize', 0},                O, 'halfSize'
  {image, 'halfSize', 2.5},              O, 'halfSize'
  {image, 'halfSize', NaN},              O, 'halfSize'
  {image, 'numElement', 3.5},            O, 'numElement'
  {image, 'numElement', 1e20},           O, 'numElement'
  {image, 'numOrient', 0},               O, 'numOrient'
  {image, 'numOrient', int8(-3)},        O, 'numOrient'
  {image, 'numOrient', '8'},             O, 'numOrient'
  {image, 'numOrient', {8}},             O, 'numOrient'
  {image, 'numOrient', [8 8]},           O, 'numOrient'
  {image, 'locationShiftLimit', -1},     O, 'locationShiftLimit'
  {image, 'locationShiftLimit', 2 ^ 21}, O, 'locationShiftLimit'
  {image, 'likelihoodMode', 2},          O, 'likelihoodMode'
  {image, 'saturation', 0},              O, 'saturation'
  {image, 'saturation', 1 + 2i},         O, 'saturation'
  {image, 'threshold', 6},               O, 'threshold'
  {image, 'threshold', 0},               O, 'threshold'
  {image, 'threshold', single(Inf)},     O, 'threshold'
  {image, struct('likelihoodMode', 0, 'threshold', 2.5)}, O, 'threshold'
  {image, 'numBucket', 2 ^ 25},          O, 'numBucket'
  {image, 'deformedDrawCount', -1},      O, 'deformedDrawCount'
  {image, 'inhibitionCutoff', 1},        O, 'inhibitionCutoff'
  {image, 'numOrient', 8, 'orientShiftLimit', 4}, O, 'orientShiftLimit'
  {image, 'verbose', 2},                 O, 'verbose'
  {image, 'imageSize', [80 80 3]},       O, 'imageSize'
  {image, 'imageSize', [Inf 40]},        O, 'imageSize'
  {image, 'imageSize', [0 40]},          O, 'imageSize'
  {image, 'imageSize', [16 80], 'halfSize', 4, 'locationShiftLimit', 3}, O, 'imageSize'
  {},                                    'learnTemplate:noImages',       'learnTemplate('
};
for k = 1:size(cases, 1)
  [args, id, named] = cases{k, :};
  try
    learnTemplate(args{:});
    err = struct('identifier', '', 'message', '');
  catch err
  end
  assert(strcmp(err.identifier, id) && ~isempty(strfind(err.message, named)), ...
         'case %d: expected %s naming %s, got ''%s'': %s', k, id, named, err.identifier, err.message);
  assert(isempty(strfind(err.message, 'tavrinCore')), 'case %d: the message names the command: %s', k, err.message);
end
end

function bytes = pngHeader(width, height)
% The signature and an IHDR chunk (8-bit gray) with its CRC, then IEND: a
% file that claims its size and holds no pixel.
ihdr = [uint8('IHDR'), bigEndian(width), bigEndian(height), uint8([8 0 0 0 0])];
bytes = [uint8([137 80 78 71 13 10 26 10]), bigEndian(13), ihdr, bigEndian(crc32(ihdr)), ...
         bigEndian(0), uint8('IEND'), bigEndian(crc32(uint8('IEND')))];
end

function b = bigEndian(v)
b = uint8(mod(floor(double(v) ./ 2 .^ [24 16 8 0]), 256));
end

function c = crc32(bytes)
% The CRC of PNG chunks (reflected, polynomial 0xEDB88320).
c = 4294967295;
for b = double(bytes)
  c = bitxor(c, b);
  for k = 1:8
    c = bitxor(floor(c / 2), 3988292384 * mod(c, 2));
  end
end
c = bitxor(c, 4294967295);
end

function bytes = readBytes(file)
fid = fopen(file, 'r');
bytes = fread(fid, Inf, '*uint8')';
fclose(fid);
end

function file = writeBytes(file, bytes)
fid = fopen(file, 'w');
fwrite(fid, bytes, 'uint8');
fclose(fid);
end
