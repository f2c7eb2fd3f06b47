function test_learn_errors
% Bad images, files, folders and options give the documented error ids.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
emptyFolder = fullfile(folder, 'empty');
mkdir(emptyFolder);
notImage = fullfile(folder, 'notes.png');
fid = fopen(notImage, 'w');
fprintf(fid, 'not a picture\n');
fclose(fid);
good = {ones(40, 40)};
cases = {
  {{}},                                       'learnTemplate:noImages'
  {emptyFolder},                              'learnTemplate:noImages'
  {fullfile(folder, 'missing.png')},          'learnTemplate:unreadableFile'
  {{notImage}},                               'learnTemplate:unreadableFile'
  {42},                                       'learnTemplate:badInput'
  {{ones(20, 20, 2)}},                        'learnTemplate:badImage'
  {{ones(1, 20)}},                            'learnTemplate:badImage'
  {{[0 NaN; 1 1]}},                           'learnTemplate:badImage'
  {{ones(20) * 1i}},                          'learnTemplate:badImage'
  {{struct('a', 1)}},                         'learnTemplate:badImage'
  {good, 'numOrient'},                        'learnTemplate:badOption'
  {good, struct('bogus', 1)},                 'learnTemplate:badOption'
  {good, struct('numOrient', 0)},             'learnTemplate:badOption'
  {good, struct('halfSize', 2.5)},            'learnTemplate:badOption'
  {good, struct('locationShiftLimit', -1)},   'learnTemplate:badOption'
  {good, struct('likelihoodMode', 2)},        'learnTemplate:badOption'
  {good, struct('saturation', 0)},            'learnTemplate:badOption'
  {good, struct('threshold', 6)},             'learnTemplate:badOption'
  {good, struct('threshold', 0)},             'learnTemplate:badOption'
  {good, struct('likelihoodMode', 0, 'threshold', 2.5)}, 'learnTemplate:badOption'
  {good, struct('inhibitionCutoff', 1)},      'learnTemplate:badOption'
  {good, struct('numOrient', 8, 'orientShiftLimit', 4)}, 'learnTemplate:badOption'
  {good, struct('imageSize', [80 80 3])},     'learnTemplate:badOption'
  {good, struct('imageSize', [16 80], 'halfSize', 4, 'locationShiftLimit', 3)}, 'learnTemplate:badOption'
};
for k = 1:size(cases, 1)
  args = cases{k, 1};
  try
    learnTemplate(args{:});
    caught = '';
  catch err
    caught = err.identifier;
  end
  assert(strcmp(caught, cases{k, 2}), 'case %d: expected %s, got ''%s''', k, cases{k, 2}, caught);
end
end
